// The POSIX serial backend's hold on a port: the run-long reservation in a lock folder, and a
// killed holder that leaves nothing behind.
#include "core/system/SerialDevice.h"

#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace tavrine {
namespace {

using test::PtyPair;
using test::TempDir;

// "opened", or why not.
std::string tryOpen(SerialPortOpener& opener) {
    SerialOpenResult r = opener.open("COM3", 9600);
    return r.device ? std::string("opened") : r.failure;
}

class PortHold : public ::testing::Test {
protected:
    PtyPair pty;
    TempDir lockDir;
    FixedPortMap map{pty.slavePath()};

    std::unique_ptr<SerialPortOpener> makeOpener(const PortMap& ports) {
        return makeSystemSerialPortOpener(&ports, lockDir.path());
    }
    std::string lockFile() const {
        struct stat st {};
        if (::stat(pty.slavePath().c_str(), &st) != 0) return {};
        return lockDir.file("tavrine-" + std::to_string(major(st.st_rdev)) + "." +
                            std::to_string(minor(st.st_rdev)) + ".lock");
    }
    std::string held() const { return pty.slavePath() + ": held by another program"; }
};

TEST_F(PortHold, ReservationKeepsThePortAcrossCloseAndReopen) {
    auto run = makeOpener(map);
    // Another program that names the same device by another path.
    TempDir linkDir;
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), linkDir.file("ttyJJY").c_str()), 0);
    FixedPortMap linked(linkDir.file("ttyJJY"));
    auto other = makeOpener(linked);

    auto reservation = run->reserve("COM3");
    ASSERT_NE(reservation, nullptr);
    EXPECT_EQ(other->reserve("COM3"), nullptr);
    EXPECT_EQ(run->reserve("COM3"), nullptr); // one reservation at a time, even for its opener

    auto first = run->open("COM3", 9600);
    ASSERT_NE(first.device, nullptr) << first.failure;
    ASSERT_TRUE(first.device->close());
    // The gap in which the run wakes the receiver: the port is closed but still the run's.
    EXPECT_EQ(tryOpen(*other), linkDir.file("ttyJJY") + ": held by another program");
    auto second = run->open("COM3", 9600);
    ASSERT_NE(second.device, nullptr) << second.failure;
    EXPECT_EQ(tryOpen(*other), linkDir.file("ttyJJY") + ": held by another program");
    ASSERT_TRUE(second.device->close());

    reservation.reset();
    EXPECT_EQ(tryOpen(*other), "opened");
    EXPECT_NE(other->reserve("COM3"), nullptr);
}

TEST_F(PortHold, PlainOpenKeepsOutReservationsAndOtherOpens) {
    auto holder = makeOpener(map);
    auto other = makeOpener(map);
    auto held = holder->open("COM3", 9600);
    ASSERT_NE(held.device, nullptr) << held.failure;
    EXPECT_EQ(other->reserve("COM3"), nullptr);
    EXPECT_EQ(holder->reserve("COM3"), nullptr);
    EXPECT_EQ(tryOpen(*other), this->held());
    EXPECT_EQ(tryOpen(*holder), this->held()); // a second descriptor of one opener, too
    ASSERT_TRUE(held.device->close());
    EXPECT_NE(other->reserve("COM3"), nullptr);
}

TEST_F(PortHold, UnusableLockFolderLeavesOpensExclusive) {
    struct Case {
        const char* name;
        std::string folder;
        std::function<void(const std::string& lockFile)> plant;
    } cases[] = {
        {"missing folder", lockDir.file("missing"), [](const std::string&) {}},
        {"no lock folder at all", "", [](const std::string&) {}},
        {"link in place of the lock file", lockDir.path(),
         [&](const std::string& f) {
             ASSERT_EQ(::symlink(lockDir.file("target").c_str(), f.c_str()), 0);
         }},
        {"FIFO in place of the lock file", lockDir.path(),
         [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); }},
        {"folder in place of the lock file", lockDir.path(),
         [](const std::string& f) { ASSERT_EQ(::mkdir(f.c_str(), 0755), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string planted = lockFile();
        std::filesystem::remove_all(planted);
        c.plant(planted);
        auto run = makeSystemSerialPortOpener(&map, c.folder);
        auto other = makeSystemSerialPortOpener(&map, c.folder);
        EXPECT_EQ(run->reserve("COM3"), nullptr);
        auto opened = run->open("COM3", 9600);
        ASSERT_NE(opened.device, nullptr) << opened.failure;
        EXPECT_EQ(tryOpen(*other), held()); // the descriptor's own lock still keeps others out
        ASSERT_TRUE(opened.device->close());
        EXPECT_FALSE(test::fileExists(lockDir.file("target")));
    }
}

TEST_F(PortHold, LockFileOfAnotherUserServesAnOrdinaryUser) {
    ASSERT_EQ(::chmod(lockDir.path().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0666), 0);
    auto run = makeOpener(map);
    mode_t oldMask = ::umask(077); // the lock file must not take the creator's umask
    auto reservation = run->reserve("COM3");
    ::umask(oldMask);
    ASSERT_NE(reservation, nullptr);

    auto byNobody = [&] {
        return test::runAsNobody([&] {
            auto opener = makeOpener(map);
            auto own = opener->reserve("COM3");
            return std::string(own ? "reserved, " : "not reserved, ") + tryOpen(*opener);
        });
    };
    auto during = byNobody();
    EXPECT_EQ(during.exitCode, 0);
    EXPECT_EQ(during.output, "not reserved, " + held());
    reservation.reset();
    auto after = byNobody();
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.output, "reserved, opened");
}

TEST_F(PortHold, KilledHolderLeavesThePortToAnOrdinaryUser) {
    ASSERT_EQ(::chmod(lockDir.path().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0666), 0);
    // A run killed while it holds the port: it never closes, and the simulator's side keeps
    // the tty open, so nothing that belongs to the tty is reset for the next user.
    pid_t pid = ::fork();
    if (pid == 0) {
        auto opener = makeOpener(map);
        auto reservation = opener->reserve("COM3");
        auto opened = opener->open("COM3", 9600);
        if (!reservation || !opened.device) ::_exit(1);
        ::kill(::getpid(), SIGKILL);
        ::_exit(2);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the port";

    auto outcome = test::runAsNobody([&] {
        auto opener = makeOpener(map);
        return tryOpen(*opener);
    });
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "opened");
}

} // namespace
} // namespace tavrine
