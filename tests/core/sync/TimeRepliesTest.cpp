// Several time replies before the set: a delay can only make a reply late, so the least delayed
// one places the receiver's second boundary. In virtual time, where the true boundary is known
// exactly, and against the receiver simulator over a pseudo-terminal.
#include "core/AppState.h"
#include "core/sync/Synchroniser.h"
#include "core/system/TimeZones.h"
#include "tests/support/LogLines.h"
#include "tests/support/SyncRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReceiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace tavrine {
namespace {

using sim::ReplyFault;
using sim::ReplyFaultKind;
using ::testing::AnyOf;

// The spin reads the clock once per microsecond of virtual time; a set is that exact.
constexpr double ExactSeconds = 20e-6;

// The `occurrence`-th time reply (1: the check's, 2 on: the set phase's) `ms` late after its
// boundary, still telling that boundary's second.
ReplyFault delayed(int occurrence, int ms) {
    return {.command = "STIM",
            .occurrence = occurrence,
            .kind = ReplyFaultKind::Delayed,
            .lateBy = std::chrono::milliseconds(ms)};
}

ReplyFault shifted(int occurrence, double seconds) {
    return {.command = "STIM",
            .occurrence = occurrence,
            .kind = ReplyFaultKind::Shifted,
            .shiftSeconds = seconds};
}

long stimCount(const std::vector<std::string>& commands) {
    return std::count(commands.begin(), commands.end(), "STIM");
}

// One run in virtual time against a receiver that tells the true time, from 10:00:00.3; the PC
// 2.5 s behind it.
struct VirtualRun {
    VirtualRun(int replies, std::vector<ReplyFault> faults)
        : clock(test::localInstant(encodeDateTime(2026, 12, 15, 10, 0, 0, 300000000)), 1000),
          receiver(clock, behaviour(std::move(faults)), 1), state(receiver, clock), host(clock),
          sync(state, host, regional) {
        clock.setPcOffsetSeconds(-2.5);
        host.replies = replies;
        state.Log.LogFileName = dir.file("tavrine261215.log");
    }

    static sim::ReceiverBehaviour behaviour(std::vector<ReplyFault> faults) {
        sim::ReceiverBehaviour b;
        b.faults = std::move(faults);
        return b;
    }

    // Value set minus the true time at the instant of the set, in seconds.
    double setError() const {
        const auto& set = clock.sets().front();
        return secondsBetween(set.trueTime, set.value);
    }

    test::TempDir dir;
    RegionalSettings regional = RegionalSettings::japanese();
    test::VirtualClock clock;
    test::VirtualReceiver receiver;
    AppState state;
    test::VirtualHost host;
    Synchroniser sync;
};

TEST(TimeReplies, TheLeastDelayedReplyPlacesTheSet) {
    struct Case {
        const char* name;
        int replies;
        std::vector<ReplyFault> faults;
        double error; // of the value set against the true time at the set, seconds
    } cases[] = {
        {"three, the first two 3 ms late", 3, {delayed(2, 3), delayed(3, 3)}, 0.0},
        {"three, the last two 5 ms late", 3, {delayed(3, 5), delayed(4, 5)}, 0.0},
        // The next reply is expected where the late ones placed it, and watched for from well
        // before.
        {"three, the first two 30 ms late", 3, {delayed(2, 30), delayed(3, 30)}, 0.0},
        {"three, the first 45 ms late", 3, {delayed(2, 45)}, 0.0},
        {"three, 7, 2 and 4 ms late: as late as the least",
         3,
         {delayed(2, 7), delayed(3, 2), delayed(4, 4)},
         -0.002},
        // One reply alone cannot tell the kind of receiver: the second asked places the set.
        {"one, 3 ms late", 1, {delayed(2, 3)}, 0.0},
        {"one, both 3 ms late", 1, {delayed(2, 3), delayed(3, 3)}, -0.003},
        {"one, on time", 1, {}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRun run(c.replies, c.faults);
        const RunReport report = run.sync.TimeGetSet();
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
        ASSERT_EQ(run.clock.sets().size(), 1u);
        EXPECT_NEAR(run.setError(), c.error, ExactSeconds);
        // The value set is the last reply's second plus one: the reading of its boundary.
        EXPECT_EQ(stimCount(run.receiver.commands()), 1 + std::max(2, c.replies));
        EXPECT_NEAR(*report.adjustmentSeconds, 2.5, 0.05);
    }
}

// The replies must read consecutive seconds and start within the bound of one another beyond
// their nominal seconds; otherwise the receiver is not trusted and nothing is set.
TEST(TimeReplies, RepliesThatDisagreeAreAReceiverFault) {
    struct Case {
        const char* name;
        std::vector<ReplyFault> faults;
        const char* fault; // empty: no fault, the clock is set
    } cases[] = {
        {"a reading that repeats its second",
         {shifted(3, -1)},
         "the time replies neither keep to the receiver's second boundaries nor follow each "
         "command by a constant delay: their first bytes are 1000 ms off one boundary"},
        {"a reading a second ahead",
         {shifted(3, 1)},
         "the time replies neither keep to the receiver's second boundaries nor follow each "
         "command by a constant delay: their first bytes are 1000 ms off one boundary"},
        {"a reading an hour ahead from then on",
         {shifted(3, 3600), shifted(4, 3600)},
         "the time replies neither keep to the receiver's second boundaries nor follow each "
         "command by a constant delay: their first bytes are 3600000 ms off one boundary"},
        {"a reply 80 ms late among prompt ones",
         {delayed(3, 80)},
         "the time replies neither keep to the receiver's second boundaries nor follow each "
         "command by a constant delay: their first bytes are 80 ms off one boundary"},
        {"a reply 40 ms late among prompt ones: within the bound", {delayed(3, 40)}, ""},
        {"the last 70 ms late",
         {delayed(4, 70)},
         "the time replies neither keep to the receiver's second boundaries nor follow each "
         "command by a constant delay: their first bytes are 70 ms off one boundary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRun run(3, c.faults);
        const RunReport report = run.sync.TimeGetSet();
        if (*c.fault == '\0') {
            ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
            EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
            continue;
        }
        EXPECT_EQ(report.outcome, RunOutcome::ReceiverFault);
        EXPECT_EQ(report.receiverFault, c.fault);
        EXPECT_TRUE(run.clock.sets().empty());
        EXPECT_EQ(report.statusText, "[Error]電波時計と通信できません。");
        EXPECT_EQ(test::stampedLogLines(run.state.Log.LogFileName),
                  std::vector<std::string>{"[T] [Error] Communication Error"});
        EXPECT_FALSE(run.state.RS232.Opened());
    }
}

// A pump that wakes after an expected reply has come finds it waiting, its arrival unseen. With
// several replies it is kept as a late reading and the next is watched for from its command;
// with one, it is asked again, as before.
TEST(TimeReplies, AReplyThatCameUnseenIsKeptAsALateReading) {
    struct Case {
        int replies;
        std::int64_t lateWakeUpNs;
        long stims;
    } cases[] = {
        {3, 0, 4},
        {3, 3000000, 4},
        {3, 40000000, 4},
        {1, 3000000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.replies << " replies, pump " << c.lateWakeUpNs / 1000000 << " ms late");
        VirtualRun run(c.replies, {});
        run.host.lateWakeUpNs = c.lateWakeUpNs;
        const RunReport report = run.sync.TimeGetSet();
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
        EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
        EXPECT_EQ(stimCount(run.receiver.commands()), c.stims);
    }
}

TEST(TimeReplies, ARunAtMidnightReadsAgainOnTheNextDay) {
    // The check's time reply reads 23:59:57, its date asked before it: both are asked again at
    // 00:00:11, and the set phase's replies read 00:00:12 to 00:00:14.
    test::TempDir dir;
    test::VirtualClock clock(
        test::localInstant(encodeDateTime(2026, 12, 15, 23, 59, 54, 300000000)), 1000);
    test::VirtualReceiver receiver(clock, {}, 1);
    AppState state(receiver, clock);
    test::VirtualHost host(clock);
    host.replies = 3;
    state.Log.LogFileName = dir.file("tavrine261215.log");
    const RegionalSettings regional = RegionalSettings::japanese();
    Synchroniser sync(state, host, regional);
    clock.setPcOffsetSeconds(-2.5);
    const RunReport report = sync.TimeGetSet();
    ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
    ASSERT_EQ(clock.sets().size(), 1u);
    const LocalTime set = decodeDateTime(localDateTime(clock.sets().front().value));
    EXPECT_EQ(std::vector<int>({set.day, set.hour, set.minute, set.second}),
              std::vector<int>({16, 0, 0, 15}));
    EXPECT_NEAR(secondsBetween(clock.sets().front().trueTime, clock.sets().front().value), 0.0,
                ExactSeconds);
}

// Against the simulator on a pseudo-terminal: the dialogue as the setting asks for it, and a
// receiver whose seconds do not step is refused.
TEST(TimeReplies, TheSimulatorSeesAsManyTimeRepliesAsTheSettingAsks) {
    struct Case {
        int replies;
        std::vector<std::string> commands;
        // One more where a reply came unseen while a busy machine kept the run asleep.
        std::vector<std::string> orAskedAgain;
    } cases[] = {
        {1,
         {"STUS", "DATE", "STIM", "STIM", "STIM", "DATE"},
         {"STUS", "DATE", "STIM", "STIM", "STIM", "STIM", "DATE"}},
        {3,
         {"STUS", "DATE", "STIM", "STIM", "STIM", "STIM", "DATE"},
         {"STUS", "DATE", "STIM", "STIM", "STIM", "STIM", "STIM", "DATE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replies);
        test::SyncRigOptions o;
        // The first two of the set phase's replies a few milliseconds late.
        o.receiver.faults = {delayed(2, 4), delayed(3, 4)};
        test::SyncRig rig(o);
        rig.host.limit = 60;
        rig.host.replies = c.replies;
        rig.clock.setWallOffsetSeconds(-20);
        const RunReport report = rig.sync.TimeGetSet();
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
        if (!test::nearLocalMidnight()) {
            EXPECT_THAT(rig.commands(), AnyOf(c.commands, c.orAskedAgain));
            EXPECT_EQ(rig.receiver.timeReplies().size(), rig.commands().size() - 3);
        }
        // The receiver's clock is the machine's: at the set instant both read the same time.
        const auto set = rig.clock.sets().front();
        const SysTime machineAtSet =
            realTimeNow() - std::chrono::nanoseconds(test::realBootNs() - set.atBootNs);
        EXPECT_NEAR(secondsBetween(machineAtSet, set.value), 0.0, 0.05);
    }
}

TEST(TimeReplies, TheSimulatorsRepeatedSecondIsRefused) {
    test::SyncRigOptions o;
    o.receiver.faults = {shifted(3, -1)};
    test::SyncRig rig(o);
    rig.host.limit = 60;
    rig.host.replies = 3;
    const RunReport report = rig.sync.TimeGetSet();
    EXPECT_EQ(report.outcome, RunOutcome::ReceiverFault);
    EXPECT_TRUE(std::regex_match(
        report.receiverFault,
        // The repeated second lies a second off the others, give or take what the line delayed.
        std::regex(R"(the time replies neither keep to .* (9[5-9]\d|10[0-4]\d) ms off one )"
                   R"(boundary)")))
        << report.receiverFault;
    EXPECT_TRUE(rig.clock.sets().empty());
    EXPECT_EQ(rig.logLines(), std::vector<std::string>{"[T] [Error] Communication Error"});
    if (!test::nearLocalMidnight()) {
        EXPECT_EQ(rig.commands(),
                  (std::vector<std::string>{"STUS", "DATE", "STIM", "STIM", "STIM"}));
    }
}

} // namespace
} // namespace tavrine
