// The POSIX serial backend's hold on a port: the run-long reservation in a lock folder, a lock
// of each user that no other user can hold, and a killed holder that leaves nothing behind.
#include "core/system/SerialDevice.h"

#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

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
    // The lock file of the port in `folder` of user `owner`.
    std::string lockFile(const TempDir& folder, uid_t owner = ::geteuid()) const {
        struct stat st {};
        if (::stat(pty.slavePath().c_str(), &st) != 0) return {};
        return folder.file("tavrine-" + std::to_string(major(st.st_rdev)) + "." +
                           std::to_string(minor(st.st_rdev)) + "." + std::to_string(owner) +
                           ".lock");
    }
    std::string lockFile() const { return lockFile(lockDir); }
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
        {"lock file that others may open", lockDir.path(),
         [](const std::string& f) {
             test::writeFile(f, "");
             ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
         }},
        {"second name of another file", lockDir.path(),
         [&](const std::string& f) {
             test::writeFile(lockDir.file("original"), "");
             ASSERT_EQ(::chmod(lockDir.file("original").c_str(), 0600), 0);
             ASSERT_EQ(::link(lockDir.file("original").c_str(), f.c_str()), 0);
         }},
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

TEST_F(PortHold, LockFileIsOpenOnlyToItsUserWhateverTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove(lockFile());
        auto run = makeOpener(map);
        mode_t oldMask = ::umask(mask);
        auto reservation = run->reserve("COM3");
        ::umask(oldMask);
        ASSERT_NE(reservation, nullptr);
        struct stat st {};
        ASSERT_EQ(::stat(lockFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        reservation.reset();
        EXPECT_NE(run->reserve("COM3"), nullptr); // its next run opens it again
    }
}

// Runs `body` as user nobody in a child that keeps what it took (a lock, by the descriptors it
// holds) from its call of `hold` until this object releases it.
class HeldByNobody {
public:
    using Body = std::function<std::string(const std::function<void()>& hold)>;

    explicit HeldByNobody(Body body) : body_(std::move(body)) {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return;
        holder_ = std::thread([this] {
            outcome_ = test::runAsNobody([this] {
                ::close(ready_[0]);
                ::close(release_[1]);
                return body_([this] {
                    char c = 'h';
                    if (::write(ready_[1], &c, 1) != 1) return;
                    while (::read(release_[0], &c, 1) > 0) {
                    }
                });
            });
            // Ends the wait for `hold` of a child that never reached it.
            ::close(ready_[1]);
            ::close(release_[0]);
        });
        char c;
        holding_ = ::read(ready_[0], &c, 1) == 1;
        ::close(ready_[0]);
    }
    ~HeldByNobody() { release(); }
    HeldByNobody(const HeldByNobody&) = delete;
    HeldByNobody& operator=(const HeldByNobody&) = delete;

    bool holding() const { return holding_; }
    // Lets the child end; what it did.
    test::ChildOutcome release() {
        if (release_[1] >= 0) ::close(std::exchange(release_[1], -1));
        if (holder_.joinable()) holder_.join();
        return outcome_;
    }

private:
    Body body_;
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    std::thread holder_;
    bool holding_ = false;
    test::ChildOutcome outcome_;
};

// Any local user can open and flock a file in /run/lock: a lock that another user holds must not
// keep root's runs (the chrony feed, a copy with the right to set the clock) from the port.
TEST_F(PortHold, LockThatAnotherUserHoldsNeverKeepsRootOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    struct Case {
        const char* name;
        std::function<std::string(const TempDir& folder, const std::function<void()>& hold)>
            byNobody;
        bool rootReserves; // else root goes on without a lock of its own
    } cases[] = {
        {"nobody's own run holds its lock",
         [&](const TempDir& folder, const std::function<void()>& hold) {
             auto opener = makeSystemSerialPortOpener(&map, folder.path());
             auto reservation = opener->reserve("COM3");
             if (!reservation) return std::string("not reserved");
             hold();
             return std::string();
         },
         true},
        {"nobody holds a file in root's lock file's name",
         [&](const TempDir& folder, const std::function<void()>& hold) {
             int fd = ::open(lockFile(folder, 0).c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
             if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::string("not held");
             hold();
             return std::string();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
        HeldByNobody held(
            [&](const std::function<void()>& hold) { return c.byNobody(folder, hold); });
        ASSERT_TRUE(held.holding()) << held.release().output;

        auto run = makeSystemSerialPortOpener(&map, folder.path());
        auto reservation = run->reserve("COM3");
        EXPECT_EQ(reservation != nullptr, c.rootReserves);
        EXPECT_EQ(tryOpen(*run), "opened");

        test::ChildOutcome outcome = held.release();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.output, "");
        if (!c.rootReserves) { // the other user's file is left as they made it
            struct stat st {};
            ASSERT_EQ(::stat(lockFile(folder).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u);
        }
    }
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
