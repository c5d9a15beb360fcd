#include "core/serial/TRS232.h"

#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrine {
namespace {

using test::PtyPair;
using test::TestClock;

TEST(TRS232Names, SetPortAcceptsOnlyCom1ToCom9) {
    struct Case {
        const char* given;
        const char* stored;
    } cases[] = {{"com2", "COM2"}, {"COM9", "COM9"}, {"cOm5", "COM5"}, {"COM10", "COM1"},
                 {"COM0", "COM1"}, {"LPT1", "COM1"}, {"", "COM1"},     {"COM", "COM1"},
                 {"XYZ", "COM1"},  {"COMa", "COM1"}};
    auto opener = makeSystemSerialPortOpener(nullptr);
    TestClock clock;
    for (const auto& c : cases) {
        TRS232 rs(*opener, clock);
        rs.SetPort(c.given);
        EXPECT_EQ(rs.PortName(), c.stored) << c.given;
    }
}

TEST(TRS232Names, SetBaudRateKeepsOnly4800And9600) {
    auto opener = makeSystemSerialPortOpener(nullptr);
    TestClock clock;
    TRS232 rs(*opener, clock);
    EXPECT_EQ(rs.BaudRate(), 0);
    for (auto [given, stored] : {std::pair{4800, 4800}, {9600, 9600}, {19200, 9600}, {0, 9600}}) {
        rs.SetBaudRate(given);
        EXPECT_EQ(rs.BaudRate(), stored) << given;
    }
}

TEST(TRS232Names, DefaultDeviceOfComN) {
    EXPECT_EQ(defaultDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(defaultDevicePath("COM9"), "/dev/ttyS8");
}

class TRS232Link : public ::testing::Test {
protected:
    PtyPair pty;
    FixedPortMap map{pty.slavePath()};
    std::unique_ptr<SerialPortOpener> opener = makeSystemSerialPortOpener(&map);
    TestClock clock{5000};
    TRS232 rs{*opener, clock};

    void openLink() {
        rs.Setup("COM3", 9600);
        ASSERT_TRUE(rs.Open());
    }
};

TEST_F(TRS232Link, ClosedLinkDoesNothing) {
    EXPECT_EQ(rs.LastRecvTick(), 0u);
    EXPECT_FALSE(rs.Close());
    EXPECT_FALSE(rs.Send("STUS\r\n"));
    EXPECT_EQ(rs.Query("STUS\r\n"), "");
    EXPECT_EQ(rs.ReadLine(), "");
    EXPECT_EQ(rs.InQueueCount(), 0);
    EXPECT_EQ(rs.LastRecvTick(), 0u);
    EXPECT_EQ(pty.readMaster(), "");
}

TEST_F(TRS232Link, OpenTwiceFailsAndKeepsTheLink) {
    openLink();
    EXPECT_FALSE(rs.Open());
    EXPECT_TRUE(rs.Opened());
    EXPECT_TRUE(rs.Send("X"));
    EXPECT_EQ(pty.readMaster(), "X");
    EXPECT_TRUE(rs.Close());
    EXPECT_FALSE(rs.Opened());
    EXPECT_TRUE(rs.Open()); // the port was released
}

TEST_F(TRS232Link, PortHeldByAnotherLinkCannotBeOpened) {
    openLink();
    EXPECT_EQ(rs.LastOpenFailure(), "");
    TRS232 other(*opener, clock);
    other.Setup("COM3", 9600);
    EXPECT_FALSE(other.Open()); // holds for root too: the lock, not permission bits, refuses
    EXPECT_EQ(other.LastOpenFailure(), pty.slavePath() + ": held by another program");
    rs.Close();
    EXPECT_TRUE(other.Open());
    EXPECT_EQ(other.LastOpenFailure(), "");
}

TEST_F(TRS232Link, ClosedPortCanBeOpenedAgainByAnOrdinaryUser) {
    // The exclusive mode stays with a device that another holder keeps open; root would pass
    // regardless, so an unprivileged user tries it.
    ASSERT_EQ(chmod(pty.slavePath().c_str(), 0666), 0);
    auto outcome = test::runAsNobody([&] {
        TRS232 link(*opener, clock);
        link.Setup("COM3", 9600);
        bool first = link.Open() && link.Close();
        return std::string(first && link.Open() ? "reopened" : "refused");
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "reopened");
}

TEST_F(TRS232Link, OpenFailureNamesItsCause) {
    test::TempDir dir;
    test::writeFile(dir.file("plain"), "not a port");
    struct Case {
        std::string device;
        std::string failure;
    } cases[] = {
        {"/dev/tavrine-no-such-device", "/dev/tavrine-no-such-device: No such file or directory"},
        {"/dev/null", "/dev/null: not a serial device"},
        {dir.file("plain"), dir.file("plain") + ": not a serial device"},
        {dir.path(), dir.path() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        FixedPortMap map(c.device);
        auto caseOpener = makeSystemSerialPortOpener(&map);
        TRS232 link(*caseOpener, clock);
        link.Setup("COM1", 9600);
        EXPECT_FALSE(link.Open()) << c.device;
        EXPECT_FALSE(link.Opened()) << c.device;
        EXPECT_EQ(link.LastOpenFailure(), c.failure);
    }
    EXPECT_EQ(test::readFile(dir.file("plain")), "not a port");
}

TEST_F(TRS232Link, PortWithoutPermissionNamesIt) {
    ASSERT_EQ(chmod(pty.slavePath().c_str(), 0), 0); // refuses the owner too
    auto outcome = test::runAsNobody([&] {
        TRS232 link(*opener, clock);
        link.Setup("COM3", 9600);
        return link.Open() ? std::string("opened") : link.LastOpenFailure();
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, pty.slavePath() + ": Permission denied");
}

TEST_F(TRS232Link, InputLeftFromAnEarlierRunIsDiscardedAtOpen) {
    // A killed run's late replies must not answer the next run's commands.
    pty.writeMaster("12:00:00\r\nJJY adjusted\r\n");
    openLink();
    EXPECT_EQ(rs.InQueueCount(), 0);
    pty.writeMaster("fresh\r\n");
    EXPECT_EQ(rs.ReadLine(), "fresh");
}

TEST_F(TRS232Link, ReadLineFraming) {
    struct Case {
        std::string bytes;
        std::string line;
    } cases[] = {
        {"AB\rC\n", "ABC"},
        {"\r\n", "\r"},
        {"\n", "\n"},
        {std::string("A\0B\n", 4), std::string("A\0B", 3)},
        {"12:34:56\r\nNEXT\r\n", "12:34:56"},
    };
    openLink();
    for (const auto& c : cases) {
        pty.writeMaster(c.bytes);
        EXPECT_EQ(rs.ReadLine(), c.line);
    }
    EXPECT_EQ(rs.ReadLine(), "NEXT"); // the bytes after an LF wait for the next line
}

TEST_F(TRS232Link, ReadLineEndsWhenTheBytesStop) {
    openLink();
    pty.writeMaster("AB");
    EXPECT_EQ(rs.ReadLine(), "AB");
    std::uint32_t before = rs.LastRecvTick();
    EXPECT_EQ(rs.ReadLine(), ""); // nothing at all: empty, after the first-byte time-out
    std::uint32_t afterTimeout = rs.LastRecvTick();
    EXPECT_GT(afterTimeout, before);
    rs.Close();
    EXPECT_EQ(rs.LastRecvTick(), afterTimeout); // kept after Close
}

TEST_F(TRS232Link, ReadLineIsBoundedOnEndlessBytes) {
    openLink();
    pty.writeMaster(std::string(3000, 'x'));
    EXPECT_EQ(rs.ReadLine().size(), TRS232::MaxLineLength);
    // Counted rather than polled: the queue may be empty for a moment while bytes still arrive.
    for (std::size_t drained = TRS232::MaxLineLength; drained < 3000;) {
        std::size_t got = rs.ReadLine().size();
        ASSERT_GT(got, 0u);
        drained += got;
    }
    pty.writeMaster(std::string(3000, '\r'));
    EXPECT_EQ(rs.ReadLine(), "\r"); // CRs alone cannot hold it either
}

TEST_F(TRS232Link, LastRecvTickMarksTheFirstByte) {
    openLink();
    pty.writeMaster("12:00:00\r\n");
    std::uint32_t early = clock.tickCount();
    rs.ReadLine();
    EXPECT_GE(rs.LastRecvTick(), early);
    EXPECT_LE(rs.LastRecvTick(), clock.tickCount());
    // A pseudo-terminal has no character time to take off.
    EXPECT_LE(rs.LastRecvBootNs(), clock.bootNanoseconds());
}

TEST_F(TRS232Link, SendWritesBytesAndRefusesOverlongTexts) {
    openLink();
    EXPECT_TRUE(rs.Send(""));
    EXPECT_TRUE(rs.Send("STUS\r\n"));
    EXPECT_EQ(pty.readMaster(), "STUS\r\n");
    EXPECT_FALSE(rs.Send(std::string(1025, 'A')));
    EXPECT_EQ(pty.readMaster(), "");
    EXPECT_TRUE(rs.Send(std::string(1024, 'A')));
    EXPECT_EQ(pty.readMaster().size(), 1024u);
}

TEST_F(TRS232Link, InQueueCountAndQuery) {
    openLink();
    pty.writeMaster("2003/05/01 THU\r\n");
    for (int i = 0; i < 50 && rs.InQueueCount() < 16; ++i)
        usleep(1000);
    EXPECT_EQ(rs.InQueueCount(), 16);
    EXPECT_EQ(rs.Query("DATE\r\n"), "2003/05/01 THU");
    EXPECT_EQ(pty.readMaster(), "DATE\r\n");
    EXPECT_EQ(rs.InQueueCount(), 0);
}

// A real UART hands a byte over only after its stop bit: one character time (ten bits) after the
// byte began on the line, which is the instant the link must report.
class UartAt9600 final : public SerialPortOpener {
public:
    static constexpr std::chrono::nanoseconds CharacterTime{10 * 1000000000LL / 9600};

    SerialOpenResult open(const std::string&, int) override {
        return {std::make_unique<Device>(), {}};
    }

private:
    class Device final : public SerialDevice {
    public:
        bool write(const std::string&) override { return true; }
        bool readByte(std::chrono::milliseconds, char& out) override {
            if (next_ >= reply_.size()) return false;
            out = reply_[next_++];
            return true;
        }
        int inQueueCount() override { return static_cast<int>(reply_.size() - next_); }
        bool close() override { return true; }
        std::chrono::nanoseconds characterTime() const override { return CharacterTime; }

    private:
        std::string reply_ = "12:00:00\r\n";
        std::size_t next_ = 0;
    };
};

TEST(TRS232Timing, TheFirstByteBeganOneCharacterTimeBeforeItCouldBeRead) {
    UartAt9600 uart;
    TestClock clock(5000, 0); // frozen: only the link's own reads move it, a microsecond each
    TRS232 rs(uart, clock);
    rs.Setup("COM3", 9600);
    ASSERT_TRUE(rs.Open());
    constexpr std::int64_t characterNs = UartAt9600::CharacterTime.count();

    const std::int64_t before = clock.bootNanoseconds();
    EXPECT_EQ(rs.ReadLine(), "12:00:00");
    EXPECT_NEAR(rs.LastRecvBootNs(), before - characterNs, 10000);
}

} // namespace
} // namespace tavrine
