// Samples land in the NTP shared-memory segment as the servers read it; the feed follows a
// segment made again and refuses one that is not a reference clock's or not a trusted user's;
// a server polling while it writes takes only whole samples; tests side by side take units of
// their own.
#include "core/system/NtpSharedMemory.h"
#include "tests/support/NtpShmSegment.h"
#include "tests/support/RunAsNobody.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace tavrine {
namespace {

using test::readNtpShm;

key_t keyOf(int unit) {
    return static_cast<key_t>(NtpShmKeyBase + unit);
}

TEST(NtpSharedMemory, ASampleLandsInTheServersLayoutAndAWithdrawalClearsIt) {
    if (sizeof(std::time_t) != 8) GTEST_SKIP() << "the layout of a 64-bit time_t";
    ASSERT_EQ(sizeof(test::ServersShmTime), 96u);
    const test::OwnNtpShmUnit own;
    ASSERT_TRUE(own.unit());
    const int unit = *own.unit();
    const auto segment = ntpSharedMemory(unit, std::nullopt);
    EXPECT_FALSE(readNtpShm(unit)) << "nothing is made before the first write";

    // The receiver 0.25 s ahead of a PC clock that read ...,987654321 s.
    const NtpShmSample sample{1'797'000'124'237'654'321, 1'797'000'123'987'654'321, -10};
    ASSERT_EQ(segment->write(sample), "");
    std::optional<test::SegmentView> view = readNtpShm(unit);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->size, 96u);
    EXPECT_EQ(view->mode, 0600u) << "every unit is only the feed's own";
    EXPECT_EQ(view->ownerUid, ::geteuid());
    const test::ServersShmTime& t = view->time;
    EXPECT_EQ(t.mode, 1);
    EXPECT_EQ(t.count, 2) << "bumped before and after the write";
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.clockTimeStampSec, 1'797'000'124);
    EXPECT_EQ(t.clockTimeStampUSec, 237'654) << "truncated, not rounded";
    EXPECT_EQ(t.clockTimeStampNSec, 237'654'321u);
    EXPECT_EQ(t.receiveTimeStampSec, 1'797'000'123);
    EXPECT_EQ(t.receiveTimeStampUSec, 987'654);
    EXPECT_EQ(t.receiveTimeStampNSec, 987'654'321u);
    EXPECT_EQ(t.precision, -10);
    EXPECT_EQ(t.leap, 0);

    segment->withdraw();
    EXPECT_EQ(readNtpShm(unit)->time.valid, 0);
    ASSERT_EQ(segment->write(sample), "");
    EXPECT_EQ(readNtpShm(unit)->time.count, 4);
    EXPECT_EQ(readNtpShm(unit)->time.valid, 1);
}

TEST(NtpSharedMemory, TheModeGivenIsTheNewSegmentsAndASegmentMadeAgainIsFollowed) {
    const test::OwnNtpShmUnit own;
    ASSERT_TRUE(own.unit());
    const int unit = *own.unit();
    const auto segment = ntpSharedMemory(unit, 0640);
    const NtpShmSample sample{1'797'000'000'500'000'000, 1'797'000'000'000'000'000, -12};
    ASSERT_EQ(segment->write(sample), "");
    EXPECT_EQ(readNtpShm(unit)->mode, 0640u);

    // A server that starts anew may remove the segment and make its own.
    ::shmctl(::shmget(keyOf(unit), 0, 0), IPC_RMID, nullptr);
    ASSERT_GE(::shmget(keyOf(unit), sizeof(test::ServersShmTime), IPC_CREAT | 0600), 0);
    EXPECT_EQ(readNtpShm(unit)->time.valid, 0);
    ASSERT_EQ(segment->write(sample), "");
    const test::SegmentView view = *readNtpShm(unit);
    EXPECT_EQ(view.time.valid, 1);
    EXPECT_EQ(view.time.clockTimeStampNSec, 500'000'000u);
    EXPECT_EQ(view.mode, 0600u) << "the server's segment stays as it made it";
}

TEST(NtpSharedMemory, ASegmentNotAReferenceClocksOrNotTrustedIsRefusedAndLeftAlone) {
    const test::OwnNtpShmUnit own;
    ASSERT_TRUE(own.unit());
    const int unit = *own.unit();
    const std::string name = ntpShmName(unit);
    const NtpShmSample sample{1'797'000'000'500'000'000, 1'797'000'000'000'000'000, -12};

    const int small = ::shmget(keyOf(unit), 64, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(small, 0);
    EXPECT_EQ(ntpSharedMemory(unit, std::nullopt)->write(sample),
              name + ": it is 64 bytes, not the 96 of a reference clock's sample: another "
                     "program's");
    EXPECT_EQ(readNtpShm(unit)->size, 64u);
    ::shmctl(small, IPC_RMID, nullptr);

    // Only root can give a segment away; the refusal holds for root itself.
    if (::geteuid() == 0) {
        const int theirs = ::shmget(keyOf(unit), 96, IPC_CREAT | IPC_EXCL | 0666);
        ASSERT_GE(theirs, 0);
        shmid_ds status{};
        ASSERT_EQ(::shmctl(theirs, IPC_STAT, &status), 0);
        status.shm_perm.uid = 65534;
        ASSERT_EQ(::shmctl(theirs, IPC_SET, &status), 0);
        EXPECT_EQ(ntpSharedMemory(unit, std::nullopt)->write(sample),
                  name + ": owned by user 65534 (nobody), neither root nor this program's user");
        EXPECT_EQ(readNtpShm(unit)->time.valid, 0);
        ::shmctl(theirs, IPC_RMID, nullptr);

        // One given to a third user, which the feed's user may not even read, is named too.
        const int third = ::shmget(keyOf(unit), 96, IPC_CREAT | IPC_EXCL | 0600);
        ASSERT_GE(third, 0);
        ASSERT_EQ(::shmctl(third, IPC_STAT, &status), 0);
        status.shm_perm.uid = 65533;
        ASSERT_EQ(::shmctl(third, IPC_SET, &status), 0);
        const test::ChildOutcome unreadable =
            test::runAsNobody([&] { return ntpSharedMemory(unit, std::nullopt)->open(); });
        ASSERT_EQ(unreadable.exitCode, 0);
        EXPECT_EQ(unreadable.output.rfind(name + ": owned by user 65533", 0), 0u)
            << unreadable.output;
        ::shmctl(third, IPC_RMID, nullptr);

        // Root's own segment, only root's: another user is told why not.
        ASSERT_GE(::shmget(keyOf(unit), 96, IPC_CREAT | IPC_EXCL | 0600), 0);
        const test::ChildOutcome nobody =
            test::runAsNobody([&] { return ntpSharedMemory(unit, std::nullopt)->write(sample); });
        ASSERT_EQ(nobody.exitCode, 0);
        EXPECT_EQ(nobody.output, name + ": Permission denied (a server made the segment, only its "
                                        "own: start the feed before the server)");
    }
}

// A series of samples whose fields each tell which sample they belong to: sample i has the
// receiver at Base + i Steps and the PC clock Lag behind it, and precision -(1 + i % 20). Every
// field changes from one sample to the next, so a copy mixing two is never a sample of it.
struct SampleSeries {
    static constexpr std::int64_t Base = 1'797'000'000'000'000'000;
    static constexpr std::int64_t Step = 1'001'001'001;
    static constexpr std::int64_t Lag = 250'123'457;
    static int precisionOf(std::int64_t i) { return -1 - static_cast<int>(i % 20); }

    static NtpShmSample sample(std::int64_t i) {
        const std::int64_t receiver = Base + i * Step;
        return {receiver, receiver - Lag, precisionOf(i)};
    }

    // Which sample of the series `t` is; none when it is not one of them, whole.
    static std::optional<std::int64_t> indexOf(const test::ServersShmTime& t) {
        const std::int64_t clock =
            std::int64_t{t.clockTimeStampSec} * 1'000'000'000 + t.clockTimeStampNSec;
        const std::int64_t receive =
            std::int64_t{t.receiveTimeStampSec} * 1'000'000'000 + t.receiveTimeStampNSec;
        const std::int64_t steps = clock - Base;
        if (steps < 0 || steps % Step != 0 || receive != clock - Lag ||
            t.clockTimeStampUSec != static_cast<int>(t.clockTimeStampNSec / 1000) ||
            t.receiveTimeStampUSec != static_cast<int>(t.receiveTimeStampNSec / 1000) ||
            t.precision != precisionOf(steps / Step) || t.leap != 0)
            return std::nullopt;
        return steps / Step;
    }
};

// A server that polls the segment of a unit of the test's own while the feed writes the series
// into it, from a mapping of its own; it counts what its polls took.
class ServerPollsWhileTheFeedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(own.unit());
        segment = ntpSharedMemory(*own.unit(), std::nullopt);
        ASSERT_EQ(segment->open(), "");
        void* address = ::shmat(::shmget(keyOf(*own.unit()), 0, 0), nullptr, 0);
        ASSERT_NE(address, reinterpret_cast<void*>(-1)) << std::strerror(errno);
        shm = static_cast<test::ServersShmTime*>(address);
    }
    void TearDown() override {
        if (shm) ::shmdt(shm);
    }

    // One poll; a sample taken is torn when it is not one whole sample of the series, and
    // taken again when it is no newer than the one taken before.
    void poll() {
        switch (test::pollAsServers(shm, copy)) {
        case test::ServersPoll::Taken:
            ++taken;
            if (const std::optional<std::int64_t> index = SampleSeries::indexOf(copy); !index)
                ++torn;
            else if (*index <= std::exchange(lastIndex, *index))
                ++again;
            break;
        case test::ServersPoll::CountMoved:
            ++moved;
            break;
        case test::ServersPoll::NotValid:
            break;
        }
    }
    std::string tally() const {
        return std::to_string(taken) + " samples taken, " + std::to_string(torn) + " torn, " +
               std::to_string(again) + " taken again; " + std::to_string(moved) +
               " polls saw the count move";
    }

    const test::OwnNtpShmUnit own;
    std::unique_ptr<NtpSharedMemory> segment;
    test::ServersShmTime* shm = nullptr;
    test::ServersShmTime copy{};
    long taken = 0, torn = 0, again = 0, moved = 0;
    std::int64_t lastIndex = -1;
};

// The feed stopped after any instruction of its writes, as the system may stop it there: a
// server polling then finds valid cleared unless the fields hold one whole sample. The writer
// is a child that this test traces one instruction at a time, polling after each.
TEST_F(ServerPollsWhileTheFeedWrites, WhereverAWriteStopsNoTornSampleIsValid) {
    constexpr int Samples = 20;
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(97);
        ::raise(SIGSTOP);
        for (int i = 0; i < Samples; ++i)
            if (!segment->write(SampleSeries::sample(i)).empty()) ::_exit(1);
        ::_exit(0);
    }
    int status = 0;
    long steps = 0;
    for (::waitpid(writer, &status, 0); WIFSTOPPED(status); ++steps) {
        poll();
        if (::ptrace(PTRACE_SINGLESTEP, writer, nullptr, nullptr) != 0) {
            ::kill(writer, SIGKILL); // not yet reaped: still this test's child
            ::waitpid(writer, &status, 0);
            break;
        }
        ::waitpid(writer, &status, 0);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 97)
        GTEST_SKIP() << "this system lets no process trace its child";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the writer ended with status " << status << " after " << steps << " instructions";
    EXPECT_EQ(torn + again, 0) << tally() << ", polled after each of " << steps << " instructions";
    EXPECT_EQ(taken, Samples) << "each sample once, at the first poll after its write";
}

// The feed and a server side by side on two processors, the server polling as fast as it can:
// the barriers hold the feed's stores in their order for another processor too.
TEST_F(ServerPollsWhileTheFeedWrites, AServerPollingSideBySideTakesOnlyWholeSamples) {
    std::atomic<bool> writing{true};
    std::thread server([&] {
        while (writing.load(std::memory_order_relaxed))
            poll();
    });
    constexpr int Samples = 300'000;
    std::string problem;
    for (int i = 0; i < Samples && problem.empty(); ++i)
        problem = segment->write(SampleSeries::sample(i));
    writing = false;
    server.join();
    ASSERT_EQ(problem, "");
    EXPECT_EQ(torn + again, 0) << tally();
    EXPECT_GT(taken, 0) << "the server never polled between two writes";
}

// Tests side by side each take a unit of their own, though neither has made its segment yet.
TEST(NtpShmTestUnit, TestsSideBySideNeverTakeTheSameUnit) {
    const test::OwnNtpShmUnit mine;
    ASSERT_TRUE(mine.unit());
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t neighbour = ::fork();
    ASSERT_GE(neighbour, 0);
    if (neighbour == 0) {
        const test::OwnNtpShmUnit theirs;
        const int unit = theirs.unit().value_or(-1);
        if (::write(report[1], &unit, sizeof unit) != sizeof unit) ::_exit(1);
        ::pause(); // holds the unit as a running test does, until killed
        ::_exit(0);
    }
    int theirs = -1;
    const ssize_t got = ::read(report[0], &theirs, sizeof theirs);
    ::kill(neighbour, SIGKILL);
    ::waitpid(neighbour, nullptr, 0);
    ::close(report[0]);
    ::close(report[1]);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof theirs));
    EXPECT_GE(theirs, 128) << "the neighbour got no unit";
    EXPECT_NE(theirs, *mine.unit());
}

TEST(NtpSharedMemory, TheNameGivesTheUnitAndItsKey) {
    EXPECT_EQ(ntpShmName(0), "NTP shared memory unit 0 (key 0x4e545030)");
    EXPECT_EQ(ntpShmName(255), "NTP shared memory unit 255 (key 0x4e54512f)");
}

} // namespace
} // namespace tavrine
