// Nobody else writes into the NTP shared-memory feed: the service makes its segment before it is
// ready, only its own for every unit; it will not start on a segment another user made, owns or
// may write into, naming that user; and it stops feeding, in its log, its status and its metrics,
// when its segment changes hands while it runs. tavrine-sync --ntp-shm checks likewise.
#include "tests/service/ServiceRig.h"

#include "core/system/NtpSharedMemory.h"
#include "tests/cli/CommandRig.h"
#include "tests/support/NtpShmSegment.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/WithoutClockRight.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

constexpr uid_t Nobody = 65534;

key_t keyOf(int unit) {
    return static_cast<key_t>(NtpShmKeyBase + unit);
}

// As the feed names a user: "user 65534 (nobody)".
std::string userText(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return "user " + std::to_string(uid) + (entry ? " (" + std::string(entry->pw_name) + ")" : "");
}

// As root, an IPC namespace of this test's own for the thread that starts the service (and so
// for the service): it may take the units the machine's servers use, beside any other test. An
// ordinary user cannot make one and takes a unit no other test takes.
class OwnIpc {
public:
    OwnIpc() {
        if (::geteuid() == 0) {
            original_ = ::open("/proc/self/ns/ipc", O_RDONLY | O_CLOEXEC);
            private_ = original_ >= 0 && ::unshare(CLONE_NEWIPC) == 0;
        }
        if (!private_) shared_.emplace();
    }
    ~OwnIpc() {
        // The segments go with the namespace once nothing is left in it.
        if (private_) ::setns(original_, CLONE_NEWIPC);
        if (original_ >= 0) ::close(original_);
    }
    OwnIpc(const OwnIpc&) = delete;
    OwnIpc& operator=(const OwnIpc&) = delete;

    bool isPrivate() const { return private_; }
    // `wanted` in a namespace of its own, else the shared unit; none when every unit is taken.
    std::optional<int> unit(int wanted) const { return private_ ? wanted : shared_->unit(); }

private:
    int original_ = -1;
    bool private_ = false;
    std::optional<OwnNtpShmUnit> shared_;
};

// Polls `done` until it holds; false after a minute.
bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::vector<std::string> feedSettings(int unit, const std::vector<std::string>& more = {}) {
    std::vector<std::string> lines = {"[Tavrine]", "COM=COM3", "[Ntp]",
                                      "ShmUnit=" + std::to_string(unit)};
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST(ServiceFeedSegment, IsMadeBeforeTheServiceIsReadyAndOnlyItsOwnForEveryUnit) {
    struct Case {
        int unit;
        std::vector<std::string> more;
        unsigned mode;
    };
    const Case cases[] = {
        {0, {}, 0600},
        {2, {}, 0600}, // the servers would make it 0666
        {2, {"ShmMode=0640"}, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("unit " + std::to_string(c.unit) + " mode " + std::to_string(c.mode));
        OwnIpc ipc;
        ASSERT_TRUE(ipc.unit(c.unit));
        const int unit = *ipc.unit(c.unit);
        NtpShmCleanup cleanup(unit);
        ServiceRig rig;
        rig.launcher = withoutClockRight({});
        // A minute between samples: none is written before the check.
        rig.writeSettings(feedSettings(unit, [&] {
            std::vector<std::string> lines = c.more;
            lines.push_back("Interval=60");
            return lines;
        }()));
        ASSERT_TRUE(rig.start());
        const std::optional<SegmentView> view = readNtpShm(unit);
        ASSERT_TRUE(view) << "no segment at READY=1";
        EXPECT_EQ(view->mode, c.mode);
        EXPECT_EQ(view->size, 96u);
        EXPECT_EQ(view->creatorUid, ::geteuid());
        EXPECT_EQ(view->creatorPid, rig.service->pid());
        EXPECT_EQ(view->time.valid, 0);
        EXPECT_EQ(rig.stop().exitStatus, 0);
    }
}

TEST(ServiceFeedSegment, AnotherUserCanNeitherWriteNorReadTheFeedsUnit2) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    OwnIpc ipc;
    ASSERT_TRUE(ipc.unit(2));
    const int unit = *ipc.unit(2);
    NtpShmCleanup cleanup(unit);
    ServiceRig rig;
    rig.launcher = withoutClockRight({});
    rig.writeSettings(feedSettings(unit, {"Interval=60"}));
    ASSERT_TRUE(rig.start());
    const ChildOutcome other = runAsNobody([unit] {
        const int id = ::shmget(keyOf(unit), 0, 0);
        if (id < 0) return std::string("shmget: ") + std::strerror(errno);
        std::string result;
        for (const int flags : {0, SHM_RDONLY}) {
            void* address = ::shmat(id, nullptr, flags);
            result += address == reinterpret_cast<void*>(-1) ? std::strerror(errno) : "attached";
            result += ";";
        }
        return result;
    });
    ASSERT_EQ(other.exitCode, 0);
    EXPECT_EQ(other.output, "Permission denied;Permission denied;") << "for writing; for reading";
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

TEST(ServiceFeedSegment, ASegmentAnotherUserMadeOwnsOrMayWriteKeepsTheServiceFromStarting) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user and to give segments";
    const std::string nobody = userText(Nobody);
    struct Case {
        const char* name;
        bool byNobody; // else by root
        std::size_t size;
        int mode;
        std::optional<uid_t> handTo; // IPC_SET's owner
        std::string why;
    };
    const Case cases[] = {
        {"another user's", true, 96, 0600, std::nullopt,
         "made by " + nobody + ", neither root nor this program's user"},
        {"another user's, handed to root", true, 96, 0600, 0,
         "made by " + nobody + ", neither root nor this program's user"},
        {"root's, handed to another user", false, 96, 0600, Nobody,
         "owned by " + nobody + ", neither root nor this program's user"},
        {"root's, everyone's", false, 96, 0666, std::nullopt,
         "its mode 0666 lets other users write into it"},
        {"another program's", false, 64, 0600, std::nullopt,
         "it is 64 bytes, not the 96 of a reference clock's sample: another program's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnIpc ipc;
        if (!ipc.isPrivate()) GTEST_SKIP() << "needs an IPC namespace of its own for unit 0";
        auto make = [&c] {
            const int id = ::shmget(keyOf(0), c.size, IPC_CREAT | IPC_EXCL | c.mode);
            if (id < 0) return std::string("shmget: ") + std::strerror(errno);
            shmid_ds status{};
            if (c.handTo &&
                (::shmctl(id, IPC_STAT, &status) != 0 ||
                 (status.shm_perm.uid = *c.handTo, ::shmctl(id, IPC_SET, &status) != 0)))
                return std::string("IPC_SET: ") + std::strerror(errno);
            return std::string();
        };
        if (c.byNobody) {
            const ChildOutcome made = runAsNobody(make);
            ASSERT_EQ(made.exitCode, 0);
            ASSERT_EQ(made.output, "");
        } else {
            ASSERT_EQ(make(), "");
        }
        const std::string refusal = ntpShmName(0) + ": " + c.why;

        ServiceRig rig;
        rig.launcher = withoutClockRight({});
        rig.writeSettings(feedSettings(0));
        EXPECT_FALSE(rig.start()) << "it said it was ready";
        const ChildResult ended = rig.service->wait();
        EXPECT_EQ(ended.exitStatus, 71);
        EXPECT_EQ(ended.err, "tavrined-sim: " + refusal + "\n");
        EXPECT_FALSE(std::filesystem::exists(rig.socketPath)) << "a client could have asked it";

        if (c.byNobody && !c.handTo) {
            // A reload that names the segment keeps the settings the service runs with.
            NtpShmCleanup cleanup(1);
            rig.writeSettings(feedSettings(1, {"Interval=60"}));
            ASSERT_TRUE(rig.start());
            rig.writeSettings(feedSettings(0));
            rig.service->signal(SIGHUP);
            EXPECT_TRUE(rig.awaitNotification("READY=1", 30s));
            EXPECT_EQ(rig.request(R"({"request":"status"})")["service"]["ntpShmUnit"], 1);
            EXPECT_EQ(rig.stop().exitStatus, 0);
            const std::vector<std::string> log = logLinesIn(rig.logFolder);
            EXPECT_NE(std::find(log.begin(), log.end(), "[T] [Service] Settings kept: " + refusal),
                      log.end());
        }
        if (c.byNobody && c.handTo) {
            // The command as well, before its first run.
            CommandRig command;
            command.writeSettings();
            const ChildResult fed = command.run({"--ntp-shm", "0", "--interval", "1"});
            EXPECT_EQ(fed.exitStatus, 3);
            EXPECT_EQ(fed.err, "tavrine-sync-sim: " + refusal + "\n");
            EXPECT_EQ(command.logLines(),
                      std::vector<std::string>{"[T] [Ntp] No sample: " + refusal});
        }
    }
}

TEST(ServiceFeedSegment, ASegmentThatChangesHandsWhileFedStopsTheFeedLoudly) {
    // A user other than this one (who may be nobody itself).
    const uid_t other = ::geteuid() == Nobody ? Nobody - 1 : Nobody;
    struct Case {
        const char* name;
        std::function<void(shmid_ds&)> change;
        std::string why;
    };
    // Its owner may give the segment away or open it to all, as root may.
    const Case cases[] = {
        {"handed to another user", [other](shmid_ds& s) { s.shm_perm.uid = other; },
         "owned by " + userText(other) + ", neither root nor this program's user"},
        {"opened to everyone", [](shmid_ds& s) { s.shm_perm.mode = 0666; },
         "its mode 0666 lets other users write into it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnIpc ipc;
        ASSERT_TRUE(ipc.unit(0));
        const int unit = *ipc.unit(0);
        NtpShmCleanup cleanup(unit);
        ServiceRig rig;
        rig.launcher = withoutClockRight({});
        const std::string metrics = rig.dir.file("tavrine.prom");
        rig.writeSettings(feedSettings(unit, {"Interval=1", "[Service]", "Metrics=" + metrics}));
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(eventually([&] {
            const std::optional<SegmentView> view = readNtpShm(unit);
            return view && view->time.valid == 1;
        })) << "no sample came";

        const int id = ::shmget(keyOf(unit), 0, 0);
        shmid_ds status{};
        ASSERT_EQ(::shmctl(id, IPC_STAT, &status), 0);
        c.change(status);
        ASSERT_EQ(::shmctl(id, IPC_SET, &status), 0) << std::strerror(errno);
        const std::string stopped = "[Ntp] " + ntpShmName(unit) + ": changed hands: " + c.why +
                                    "; the feed stopped writing into it";
        EXPECT_TRUE(rig.awaitNotification("STATUS=stopped feeding: " + stopped, 60s));
        EXPECT_EQ(readNtpShm(unit)->time.valid, 0) << "its last sample left for a server";
        EXPECT_EQ(rig.request(R"({"request":"status"})")["service"]["feedStopped"], stopped);
        const std::string prom = readFile(metrics);
        EXPECT_NE(prom.find("\ntavrine_feed_stopped 1\n"), std::string::npos) << prom;
        EXPECT_NE(prom.find("tavrine_feed_stopped_info{reason=\"" + stopped + "\"} 1"),
                  std::string::npos)
            << prom;
        EXPECT_EQ(rig.stop().exitStatus, 0);

        const std::vector<std::string> log = logLinesIn(rig.logFolder);
        int told = 0;
        for (const std::string& line : log)
            told += line == "[T] [Ntp] No sample: " + stopped.substr(6);
        EXPECT_EQ(told, 1) << "once, however many runs followed";
    }
}

} // namespace
} // namespace tavrine::test
