#include "core/serial/TRS232.h"

#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

// A line that hands its bytes over in scripted reads: each batch at its instant after the line
// began (on the test clock, which only the line moves), as a UART's FIFO, a USB adapter's timer
// or a pseudo-terminal would.
class ScriptedLine final : public SerialPortOpener {
public:
    struct Batch {
        std::chrono::nanoseconds at; // after the line's first byte began
        std::string bytes;
    };
    ScriptedLine(TestClock& clock, std::chrono::nanoseconds characterTime, SerialLinePath path,
                 std::vector<Batch> batches)
        : clock_(clock), characterTime_(characterTime), path_(std::move(path)),
          batches_(std::move(batches)) {}

    SerialOpenResult open(const std::string&, int) override {
        return {std::make_unique<Device>(*this), {}};
    }
    // When the line's first byte began on the line, on the boot clock.
    std::int64_t lineStartNs = 0;

private:
    class Device final : public SerialDevice {
    public:
        explicit Device(ScriptedLine& line) : line_(line) {}
        bool write(const std::string&) override { return true; }
        std::size_t read(std::chrono::milliseconds timeout, char* buffer,
                         std::size_t capacity) override {
            const std::int64_t now = line_.clock_.bootNanoseconds();
            if (next_ >= line_.batches_.size() ||
                line_.lineStartNs + line_.batches_[next_].at.count() >
                    now + std::chrono::nanoseconds(timeout).count()) {
                line_.clock_.advance(timeout);
                return 0;
            }
            const Batch& batch = line_.batches_[next_++];
            const std::int64_t due = line_.lineStartNs + batch.at.count();
            if (due > now) line_.clock_.advance(std::chrono::nanoseconds(due - now));
            const std::size_t count = std::min(capacity, batch.bytes.size());
            std::copy_n(batch.bytes.data(), count, buffer);
            return count;
        }
        int inQueueCount() override { return 0; }
        bool close() override { return true; }
        std::chrono::nanoseconds characterTime() const override { return line_.characterTime_; }
        SerialLinePath linePath() const override { return line_.path_; }

    private:
        ScriptedLine& line_;
        std::size_t next_ = 0;
    };

    TestClock& clock_;
    std::chrono::nanoseconds characterTime_;
    SerialLinePath path_;
    std::vector<Batch> batches_;
};

// A byte at 9600 baud: start bit, eight data bits, stop bit.
constexpr std::chrono::nanoseconds Char{10 * 1000000000LL / 9600};

// Each byte of `line`, read on its own the moment its stop bit is in: byte i a character time
// after it began, (i + 1) character times after the line began, plus `late`.
std::vector<ScriptedLine::Batch> byteByByte(const std::string& line,
                                            std::chrono::nanoseconds late = {}) {
    std::vector<ScriptedLine::Batch> batches;
    for (std::size_t i = 0; i < line.size(); ++i)
        batches.push_back({static_cast<long>(i + 1) * Char + late, line.substr(i, 1)});
    return batches;
}

SerialLinePath uartWithTrigger(int trigger) {
    SerialLinePath path;
    path.kind = SerialLinePath::Kind::Uart;
    path.chip = "16550A";
    path.receiveTrigger = trigger;
    return path;
}

TEST(TRS232Timing, TheLineStartIsDatedFromHowManyBytesEachReadReturned) {
    using namespace std::chrono_literals;
    const std::string reply = "12:00:00\r\n"; // ten bytes
    SerialLinePath usb;
    usb.kind = SerialLinePath::Kind::UsbAdapter;
    usb.chip = "ftdi_sio";
    SerialLinePath pty;
    pty.kind = SerialLinePath::Kind::PseudoTerminal;
    std::vector<ScriptedLine::Batch> lateFirst = byteByByte(reply);
    lateFirst[0].at += 3ms; // the program woke late for the first byte only
    struct Case {
        const char* what;
        SerialLinePath path;
        std::chrono::nanoseconds characterTime;
        std::vector<ScriptedLine::Batch> batches;
        std::chrono::nanoseconds lateness; // of the dated start: never early, this late
    } cases[] = {
        {"a UART handing over every byte", uartWithTrigger(1), Char, byteByByte(reply), 0ns},
        // Trigger 8: eight bytes at once, then the last two by the FIFO's time-out.
        {"a UART's FIFO at 8 bytes",
         uartWithTrigger(8),
         Char,
         {{8 * Char, reply.substr(0, 8)}, {14 * Char, reply.substr(8)}},
         0ns},
        // Trigger 14: the whole line only by the time-out, four characters after its end.
        {"a UART's FIFO at 14 bytes", uartWithTrigger(14), Char, {{14 * Char, reply}}, 0ns},
        // Read late: ten bytes at once cannot have come by the time-out.
        {"a UART's FIFO read late", uartWithTrigger(8), Char, {{20 * Char, reply}}, 10 * Char},
        // A UART of unknown trigger is not assumed to wait for its time-out.
        {"a UART of unknown trigger", uartWithTrigger(0), Char, {{14 * Char, reply}}, 4 * Char},
        // A USB adapter's timer ticks at 5 ms and 21 ms: four bytes were complete at the first.
        {"a USB adapter's latency timer",
         usb,
         Char,
         {{5ms, reply.substr(0, 4)}, {21ms, reply.substr(4)}},
         5ms - 4 * Char},
        // A pseudo-terminal fed at the line's pace: each byte the moment it is written.
        {"a pseudo-terminal fed at 9600 baud", pty, 0ns,
         [&] {
             auto batches = byteByByte(reply);
             for (auto& b : batches)
                 b.at -= Char;
             return batches;
         }(),
         0ns},
        {"a late wake for the first byte only", uartWithTrigger(1), Char, lateFirst, 0ns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestClock clock(5000, 0); // frozen: only the line moves it (and a microsecond a read)
        ScriptedLine line(clock, c.characterTime, c.path, c.batches);
        line.lineStartNs = clock.bootNanoseconds();
        TRS232 rs(line, clock);
        rs.Setup("COM3", 9600);
        ASSERT_TRUE(rs.Open());
        EXPECT_EQ(rs.ReadLine(), "12:00:00");
        EXPECT_TRUE(rs.LastLineComplete());
        EXPECT_EQ(rs.LinePath().kind, c.path.kind);
        const std::int64_t lateness = rs.LastRecvBootNs() - line.lineStartNs;
        EXPECT_GE(lateness, c.lateness.count());
        EXPECT_LE(lateness, c.lateness.count() + 50000) << "ns late";
    }
}

// Each byte of `bytes` on its own, `spacing` after the one before, the first `spacing` after
// the line began.
std::vector<ScriptedLine::Batch> paced(const std::string& bytes, std::chrono::nanoseconds spacing) {
    std::vector<ScriptedLine::Batch> batches;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        batches.push_back({static_cast<long>(i + 1) * spacing, bytes.substr(i, 1)});
    return batches;
}

// However its bytes are paced, a line ends within its time: the longest line at the line's speed
// and a margin. A receiver that sends a byte every 0.45 s, just inside the next-byte time-out,
// once held a run for 460 s with 1024 bytes; the usual lines of slow receivers are still read.
TEST(TRS232Timing, ALineEndsWithinItsTimeWhateverThePaceOfItsBytes) {
    using namespace std::chrono_literals;
    const std::string status = "JJY adjusted 2003/05/01 12:00:00 ok3F"; // long for a status
    const std::string longest(TRS232::MaxLineLength, 'x');
    struct Case {
        const char* what;
        int baudRate;
        std::string bytes;
        std::chrono::nanoseconds spacing;
        std::string line;
        bool complete;
    } cases[] = {
        {"a status line at 9600 baud", 9600, status + "\r\n", Char, status, true},
        {"a status line at 4800 baud", 4800, status + "\r\n", 2 * Char, status, true},
        {"a status line paced as at 1200 baud", 9600, status + "\r\n", 8 * Char, status, true},
        {"a time reply with its bytes 0.1 s apart", 9600, "12:00:00\r\n", 100ms, "12:00:00", true},
        // Cut by its length, not by its time.
        {"the longest line at 4800 baud", 4800, longest + "\n", 2 * Char, longest, false},
        // The first byte at 0.45 s, four more within the line's 2.07 s after it.
        {"a byte every 0.45 s", 9600, std::string(2000, 'x'), 450ms, "xxxxx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestClock clock(5000, 0);
        ScriptedLine line(clock, Char, uartWithTrigger(1), paced(c.bytes, c.spacing));
        line.lineStartNs = clock.bootNanoseconds();
        TRS232 rs(line, clock);
        rs.Setup("COM3", c.baudRate);
        ASSERT_TRUE(rs.Open());
        EXPECT_EQ(rs.ReadLine(), c.line);
        EXPECT_EQ(rs.LastLineComplete(), c.complete);
        const std::int64_t firstByteNs = line.lineStartNs + c.spacing.count();
        EXPECT_LE(clock.bootNanoseconds() - firstByteNs,
                  TRS232::MaxLineTimeAt(c.baudRate).count() + 1000000);
    }
}

// Bytes that a read returned beyond a line's end wait for the next line and are counted.
TEST(TRS232Timing, BytesBeyondTheLineWaitForTheNextAndAreCounted) {
    TestClock clock(5000, 0);
    ScriptedLine line(clock, Char, uartWithTrigger(1), {{14 * Char, "12:00:00\r\nAB\r\n"}});
    line.lineStartNs = clock.bootNanoseconds();
    TRS232 rs(line, clock);
    rs.Setup("COM3", 9600);
    ASSERT_TRUE(rs.Open());
    EXPECT_EQ(rs.ReadLine(), "12:00:00");
    EXPECT_EQ(rs.InQueueCount(), 4);
    EXPECT_EQ(rs.ReadLine(), "AB");
    // The second line's first byte had begun by four characters before the read's last.
    EXPECT_NEAR(rs.LastRecvBootNs() - line.lineStartNs, 10 * Char.count(), 50000);
    EXPECT_EQ(rs.InQueueCount(), 0);
}

} // namespace
} // namespace tavrine
