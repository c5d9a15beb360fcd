// Whole synchronisation runs against the receiver simulator over a pseudo-terminal.
#include "core/rtl/DateTimeText.h"
#include "tests/support/SyncRig.h"
#include "tests/support/VirtualRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace tavrine {
namespace {

using test::SyncRig;
using test::SyncRigOptions;

// regex_match has to match the whole string, so a pattern describes a complete line and needs no
// anchors; surplus text at either end fails the match.
MATCHER_P(Matches, pattern, "") {
    return std::regex_match(arg, std::regex(pattern));
}

// The receiver answers at once with a fixed date and time.
SyncRigOptions fixedReceiver(const std::string& date, const std::string& time) {
    SyncRigOptions o;
    o.clockSpeed = 0;
    o.receiver.timeAtSecondBoundary = false;
    // THU is appended to whatever date is given and fits 2003/05/01. A caller with a date on
    // another weekday has to replace dateReply afterwards, or the weekday check may step in first.
    o.receiver.dateReply = date + " THU";
    o.receiver.timeReply = time;
    return o;
}

TEST(TimeGetSet, AdjustsTheClockOnTheReceiversSecondBoundary) {
    SyncRig rig;
    // The limit counts minutes, so the half minute below lies well within it and the run goes on
    // to set the clock.
    rig.host.limit = 60;
    rig.clock.setWallOffsetSeconds(-30); // the PC is half a minute behind the receiver
    rig.sync.TimeGetSet();

    // An assertion that stops the test, since front() on an empty list is undefined.
    ASSERT_EQ(rig.clock.sets().size(), 1u);
    // The instant of the set is kept as boot time, which setting a wall clock does not move.
    // Taking the boot time passed since then off the machine's present time gives what the machine
    // read at the set: 200 ms later, 200 ms are taken off.
    auto set = rig.clock.sets().front();
    // The receiver's clock is the machine's: at the set instant both must read the same time.
    const SysTime machineAtSet =
        realTimeNow() - std::chrono::nanoseconds(test::realBootNs() - set.atBootNs);
    EXPECT_NEAR(secondsBetween(machineAtSet, set.value), 0.0, 0.05);

    // The difference is positive when the PC is behind. It is measured in real time and may come
    // out just short of 30, hence 29.9 and up is accepted too. The caution mark belongs to a
    // difference this large.
    EXPECT_THAT(
        rig.logLines(),
        ::testing::ElementsAre(Matches(
            R"(\[T\] \[AdjustTime\] \((29\.9\d*|30(\.\d+)?)s\) JJY adjusted \*\* Caution! \*\*)")));
    ASSERT_EQ(rig.host.statuses.size(), 1u);
    // The status text shows the same difference as the log, but without the caution mark.
    EXPECT_THAT(rig.host.statuses[0],
                Matches(R"(AdjustTime \d{1,2}:\d\d:\d\d\((29\.9\d*|30(\.\d+)?)s\)<JJY adjusted>)"));
    // Two time replies before the set, and one more where one came unseen while a busy machine
    // kept the run asleep.
    if (!test::nearLocalMidnight()) {
        // The first three commands are the check, the rest the set phase. Near midnight the run
        // asks for its readings again, which makes the list longer, so it is compared only away
        // from midnight.
        EXPECT_THAT(
            rig.commands(),
            ::testing::AnyOf(
                ::testing::ElementsAre("STUS", "DATE", "STIM", "STIM", "STIM", "DATE"),
                ::testing::ElementsAre("STUS", "DATE", "STIM", "STIM", "STIM", "STIM", "DATE")));
    }
    EXPECT_FALSE(rig.state.RS232.Opened());
}

TEST(TimeGetSet, CsvRowsWithAndWithoutTemperature) {
    for (bool temperature : {false, true}) {
        SyncRigOptions o;
        o.csv = true;
        o.temperature = temperature;
        SyncRig rig(o);
        rig.clock.setWallOffsetSeconds(-2);
        rig.sync.TimeGetSet();
        // Without a temperature reading both columns still stand in the row, filled with -99, so a
        // row has the same number of columns either way.
        std::string tail = temperature ? ",25\\.0,24\\.5" : ",-99,-99";
        // The PC is 2 s behind, but a difference measured in real time can come out as 1.998, so a
        // leading 1 is accepted as well.
        EXPECT_THAT(rig.logLines(), ::testing::ElementsAre(Matches("T,[12](\\.\\d+)?" + tail)));
        // The temperature is asked after the set phase's date, so it is the last command of the
        // run; without it that DATE is the last.
        EXPECT_EQ(rig.commands().back(), temperature ? "TEMP" : "DATE");
    }
}

TEST(TimeGetSet, LimitDecidesBetweenAdjustingAndNot) {
    struct Case {
        const char* name;
        // In minutes: at limit 1 a difference of 60 s is refused and 59 s is adjusted, so reaching
        // the limit already refuses. At 60, 5400 s is over the 3600 s allowed. Zero switches the
        // limit off, so even six years are corrected, while a negative limit refuses even a
        // difference of 0.
        int limit;
        double pcOffset; // seconds ahead of the receiver
        bool adjusted;
    } cases[] = {
        {"difference exactly at the limit", 1, 60, false},
        {"difference just below the limit", 1, 59, true},
        // The limit holds whichever clock is ahead.
        {"PC behind by the limit", 1, -60, false},
        {"PC behind by more than the limit", 60, -5400, false},
        {"PC behind by just below the limit", 1, -59, true},
        {"limit 0 corrects anything", 0, 6 * 365 * 86400.0, true},
        {"negative limit corrects nothing", -5, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check's time reply comes on the receiver's 12:00:00.
        test::VirtualRun run({.start = encodeDateTime(2003, 5, 1, 11, 59, 57, 300000000),
                              .pcOffset = c.pcOffset,
                              .limit = c.limit});
        run.sync.TimeGetSet();
        if (c.adjusted) {
            ASSERT_EQ(run.clock.sets().size(), 1u);
            EXPECT_NEAR(run.setError(), 0.0, 20e-6);
        } else {
            EXPECT_TRUE(run.clock.sets().empty());
            // A refused run logs the receiver's time, not the difference.
            EXPECT_EQ(run.logLines(),
                      (std::vector<std::string>{
                          "[T] [Don't Adjust] RadioClock Time:2003/05/01 12:00:00"}));
            EXPECT_EQ(run.host.statuses,
                      (std::vector<std::string>{"Don't Adjust [2003/05/01 12:00:00]"}));
            // The decision falls on the check's single reading, so a refused run sends none of the
            // set phase's commands.
            EXPECT_EQ(run.commands(), (std::vector<std::string>{"STUS", "DATE", "STIM"}));
        }
        EXPECT_FALSE(run.state.RS232.Opened());
    }
}

TEST(TimeGetSet, CautionMarkAndAdjustmentText) {
    struct Case {
        // Seconds the PC is ahead; the logged adjustment has the opposite sign, so 0.25 ahead is
        // logged as -0.25. The mark begins above half a second, not at it, and goes by the
        // unrounded value: 0.50004 is written as 0.5 and still marked, while exactly 0.5 is not.
        double pcOffset;
        const char* logged;
    } cases[] = {
        {-0.5, "[T] [AdjustTime] (0.5s) JJY adjusted"},
        {-0.5001, "[T] [AdjustTime] (0.5001s) JJY adjusted ** Caution! **"},
        {-0.50004, "[T] [AdjustTime] (0.5s) JJY adjusted ** Caution! **"},
        {0.25, "[T] [AdjustTime] (-0.25s) JJY adjusted"},
        {0, "[T] [AdjustTime] (0s) JJY adjusted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcOffset);
        test::VirtualRun run({.pcOffset = c.pcOffset});
        run.sync.TimeGetSet();
        EXPECT_EQ(run.logLines(), (std::vector<std::string>{c.logged}));
        ASSERT_EQ(run.host.statuses.size(), 1u);
        // The mark is for the log alone; the status line leaves it out even where the log has it.
        EXPECT_EQ(run.host.statuses[0].find(" ** Caution! **"), std::string::npos);
    }
}

TEST(TimeGetSet, StatusLinesUntilOneSaysAdjusted) {
    auto statusOnlyRun = [](std::string line) {
        sim::ReceiverBehaviour receiver;
        // The whole text goes in as one entry with its line ends inside it, so a case can hold
        // several status lines, such as "ok" followed by "JJY adjusted".
        receiver.statusLines = {std::move(line)};
        receiver.rawStatusLines = true;
        test::VirtualRun run({.pcOffset = 0, .receiver = receiver});
        run.sync.TimeGetSet();
        return run.logLines();
    };
    // A refused status ends in the same log line as a receiver that does not answer.
    const std::string refused = "[T] [Error] Communication Error";
    // A status that negates the word is a free-running receiver's: no run. The status is shown
    // as sent, less only check characters it plainly has.
    const struct {
        // The word counts in either case, and a negation spoils it before the word ("not", "un-",
        // "NG") as well as after it ("NO", "NG", "=0"). A spoiled line does not end the reading: a
        // later line that says "adjusted" is still taken. "4F" stuck to the word is dropped as
        // check characters, but " 2007" behind a space is kept as text.
        const char* lines;
        std::string logged;
    } cases[] = {
        {"ok\r\nJJY adjusted", "[T] [AdjustTime] (0s) JJY adjusted"},
        {"adjusted", "[T] [AdjustTime] (0s) adjusted"},
        {"JJY ADJUSTED", "[T] [AdjustTime] (0s) JJY ADJUSTED"},
        {"JJY adjusted4F", "[T] [AdjustTime] (0s) JJY adjusted"},
        {"JJY adjusted 2007", "[T] [AdjustTime] (0s) JJY adjusted 2007"},
        {"JJY not adjusted\r\nJJY adjusted", "[T] [AdjustTime] (0s) JJY adjusted"},
        {"ok\r\nnot adjusted yet", refused},
        {"JJY receiving", refused},
        {"JJY unadjusted", refused},
        {"JJY un-adjusted", refused},
        {"Adjusted:NO", refused},
        {"adjusted NG", refused},
        {"adjusted=0", refused},
        {"NG adjusted", refused},
        {"isn't adjusted", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(statusOnlyRun(c.lines), (std::vector<std::string>{c.logged}));
    }
}

TEST(TimeGetSet, ReceiverThatDoesNotAnswerIsACommunicationError) {
    struct Case {
        const char* name;
        void (*misbehave)(sim::ReceiverBehaviour&);
    } cases[] = {
        {"silent", [](sim::ReceiverBehaviour& b) { b.silent = true; }},
        {"endless line without LF",
         [](sim::ReceiverBehaviour& b) {
             b.statusLines = {"JJY receiving"};
             b.endlessLineAfterStatus = true;
         }},
        {"endless lines without the word",
         [](sim::ReceiverBehaviour& b) {
             // These lines are complete and keep coming, so a time-out that started afresh with
             // each line would not end the run; the wait for the word as a whole has to be
             // bounded.
             b.statusLines = {"JJY receiving"};
             b.endlessStatusLines = true;
         }},
        {"hangs up after the status command",
         [](sim::ReceiverBehaviour& b) { b.hangUpAfterCommands = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRigOptions o;
        // The fault goes into the options first, because the rig is built from them.
        c.misbehave(o.receiver);
        SyncRig rig(o);
        rig.sync.TimeGetSet();
        EXPECT_EQ(rig.logLines(), (std::vector<std::string>{"[T] [Error] Communication Error"}));
        EXPECT_EQ(rig.host.statuses,
                  (std::vector<std::string>{"[Error]電波時計と通信できません。"}));
        EXPECT_FALSE(rig.state.RS232.Opened());
        EXPECT_TRUE(rig.clock.sets().empty());
    }
}

TEST(TimeGetSet, PortThatCannotBeOpened) {
    SyncRig rig;
    // Declared before the opener that is given its address, and so destroyed after it; the opener
    // in the same way outlives the state that uses it.
    FixedPortMap missing("/dev/tavrine-no-such-device");
    auto missingOpener = makeSystemSerialPortOpener(&missing);
    AppState state(*missingOpener, rig.clock);
    // This state is not the rig's, but it writes to the rig's log file and reports to the rig's
    // host, so rig.logLines() and rig.host show what this run did.
    state.Log.LogFileName = rig.state.Log.LogFileName;
    Synchroniser sync(state, rig.host, rig.regional);
    rig.host.portName = "XYZ"; // invalid: the run uses COM1 but the status names what was typed
    RunReport report = sync.TimeGetSet();
    const std::string reason = "/dev/tavrine-no-such-device: No such file or directory";
    EXPECT_EQ(report.outcome, RunOutcome::OpenFailed);
    EXPECT_EQ(report.openFailure, reason);
    EXPECT_EQ(rig.logLines(), (std::vector<std::string>{
                                  "[T] [Error] COM1のオープンに失敗しました。(" + reason + ")"}));
    EXPECT_EQ(rig.host.statuses,
              (std::vector<std::string>{"XYZのオープンに失敗しました。(" + reason + ")"}));
}

TEST(TimeGetSet, PortHeldByAnotherRunCannotBeOpened) {
    SyncRig rig;
    TRS232 holder(*rig.opener, rig.clock);
    holder.Setup("COM3", 9600);
    // Without a port really held here, the run below would open it and the test would show
    // nothing.
    ASSERT_TRUE(holder.Open());
    RunReport report = rig.sync.TimeGetSet();
    const std::string reason = rig.receiver.devicePath() + ": held by another program";
    EXPECT_EQ(report.openFailure, reason);
    EXPECT_EQ(rig.logLines(), (std::vector<std::string>{
                                  "[T] [Error] COM3のオープンに失敗しました。(" + reason + ")"}));
    EXPECT_EQ(rig.host.statuses,
              (std::vector<std::string>{"COM3のオープンに失敗しました。(" + reason + ")"}));
    // The holder sends nothing itself, so a command seen here would mean that the refused run had
    // written to a port it did not get.
    EXPECT_TRUE(rig.receiver.commands().empty());
}

TEST(TimeGetSet, NestedRunDuringTheWaitIsRefusedAndTheFirstCompletes) {
    test::VirtualRun run({.pcOffset = 0});
    // The posted call runs while the outer run waits with its port open, so the inner run finds
    // the port taken.
    run.host.posted.push_back([&] { run.sync.TimeGetSet(); });
    run.sync.TimeGetSet();
    // The inner run's two errors come first because the outer run logs its adjustment only once
    // the clock is set. The refusal leaves the outer run's port and readings as they were.
    EXPECT_EQ(run.logLines(),
              (std::vector<std::string>{"[T] [Error] 既にCOM3がオープンされています",
                                        "[T] [Error] 時刻合わせに失敗しました。",
                                        "[T] [AdjustTime] (0s) JJY adjusted"}));
    EXPECT_EQ(run.clock.sets().size(), 1u);
}

// The receiver's form, but no such date or time: the conversion error of a reply that cannot
// be read. An hour 24 or a minute 60 must not carry into the next hour or day.
TEST(TimeGetSet, ReplyThatDoesNotConvertRaisesWithThePortClosed) {
    struct Case {
        // 30 February 2003 would carry over to 2 March, a Sunday. The weekday given therefore fits
        // the carried date, and only a strict conversion can turn the reply down.
        const char* date;
        const char* time;
    } cases[] = {
        {"2003/02/30 SUN", "12:00:00"},
        {"2003/05/01 THU", "24:00:00"},
        {"2003/05/01 THU", "12:60:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        SyncRigOptions o = fixedReceiver("2003/05/01", c.time);
        // Replaces the helper's date, which would have THU after it, with the case's own date and
        // weekday.
        o.receiver.dateReply = c.date;
        SyncRig rig(o);
        try {
            rig.sync.TimeGetSet();
            // Reached only if the run returns normally; without this line a run that accepted the
            // reply would pass unnoticed.
            ADD_FAILURE() << "no conversion error";
        } catch (const EConvertError& e) {
            // The first ten characters are the date without its weekday, so the message names
            // "2003/02/30 12:00:00".
            EXPECT_EQ(e.what(), "'" + std::string(c.date).substr(0, 10) + " " + c.time +
                                    "' is not a valid date and time");
        }
        EXPECT_FALSE(rig.state.RS232.Opened());
        // The error goes to the caller, and the run itself writes neither log line nor status for
        // it.
        EXPECT_TRUE(rig.logLines().empty());
        EXPECT_TRUE(rig.host.statuses.empty());
        EXPECT_TRUE(rig.clock.sets().empty());
        EXPECT_THROW(rig.sync.TimeGetSet(), EConvertError); // the next run is not refused as busy
    }
}

TEST(TimeGetSet, FailedClockSetIsReportedNotHidden) {
    SyncRig rig;
    rig.clock.failSetsWith("Operation not permitted");
    RunReport report = rig.sync.TimeGetSet();
    EXPECT_EQ(report.outcome, RunOutcome::SetFailed);
    EXPECT_EQ(report.setFailure, "Operation not permitted");
    // The system's reason appears in the log and the report, while the status gives only the
    // general failure. No adjustment line is logged for a set that did not happen.
    EXPECT_EQ(rig.logLines(),
              (std::vector<std::string>{
                  "[T] [Error] 時刻の設定に失敗しました。(Operation not permitted)"}));
    EXPECT_EQ(rig.host.statuses, (std::vector<std::string>{"[Error]時刻を設定できません。"}));
    EXPECT_FALSE(rig.state.RS232.Opened());
}

TEST(TimeGetSet, OneCharacterTemperatureReplyLogsAnEmptyText) {
    sim::ReceiverBehaviour receiver;
    receiver.temperatureText = ""; // the reply is just its two check characters
    test::VirtualRun run({.pcOffset = 0, .receiver = receiver, .temperature = true});
    run.sync.TimeGetSet();
    // In the text log the temperature has a line of its own after the adjustment. An empty reading
    // still gets that line, ending in the space after the label.
    EXPECT_EQ(run.logLines(), (std::vector<std::string>{"[T] [AdjustTime] (0s) JJY adjusted",
                                                        "[T] [Temperature] "}));
}

} // namespace
} // namespace tavrine

namespace tavrine {
namespace {

// A reply that trickles in byte by byte still gives the PC clock's error as at its first byte.
TEST(TimeGetSet, DifferenceIsTakenAtTheTimeReplysFirstByte) {
    SyncRigOptions o;
    o.receiver.byteDelay = std::chrono::milliseconds(5); // ten bytes: 45 ms after the first
    SyncRig rig(o);
    rig.clock.setWallOffsetSeconds(-20);
    // A query leaves the PC clock as it is. The sum below needs that: it works back from the
    // present reading, and a set in between would shift the result.
    const RunReport report = rig.sync.TimeGetSet(RunMode::Query);
    ASSERT_EQ(report.outcome, RunOutcome::Answered);
    // Against the instant the simulator really wrote the first byte, which a busy machine may
    // make late for its second; the whole line came 45 ms after it.
    const std::vector<sim::TimeReplyRecord> replies = rig.receiver.timeReplies();
    ASSERT_FALSE(replies.empty());
    const SysTime pcAtFirstByte =
        rig.clock.now() -
        std::chrono::nanoseconds(test::realBootNs() - replies.back().firstByteBootNs);
    // The tolerance of 15 ms is well below the 45 ms the line takes to arrive, so a run that noted
    // the time at the last byte would fail here.
    EXPECT_NEAR(secondsBetween(pcAtFirstByte, *report.pcTime), 0.0, 0.015);
    // Receiver minus PC, hence +20 for a PC that is 20 s behind.
    EXPECT_NEAR(secondsBetween(*report.pcTime, *report.radioTime), 20.0, 0.1);
}

} // namespace
} // namespace tavrine
