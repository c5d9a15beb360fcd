// Whole runs against a receiver whose replies go wrong: lost, cut short, not of their form, or
// telling another time than the first reading. None may set the clock; each ends as the
// receiver fault it is, in the text log and the CSV log alike.
#include "tests/support/SyncRig.h"
#include "tests/support/VirtualRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

namespace tavrine {
namespace {

using sim::ReplyFault;
using sim::ReplyFaultKind;
using test::SyncRig;
using test::SyncRigOptions;

const std::vector<std::string> CommunicationError = {"[T] [Error] Communication Error"};

struct FaultCase {
    const char* name;
    void (*misbehave)(sim::ReceiverBehaviour&);
    RunOutcome outcome;
    const char* fault;
    std::vector<std::string> commands;
};

ReplyFault fault(const char* command, int occurrence, ReplyFaultKind kind, double shift = 0) {
    ReplyFault f;
    f.command = command;
    f.occurrence = occurrence;
    f.kind = kind;
    f.shiftSeconds = shift;
    return f;
}

const std::vector<std::string> UpToSetTime = {"STUS", "DATE", "STIM", "STIM"};
// The set phase asks two time replies at least, then the date.
const std::vector<std::string> UpToSetDate = {"STUS", "DATE", "STIM", "STIM", "STIM", "DATE"};

const FaultCase faultCases[] = {
    {"the set phase's time reply lost",
     [](sim::ReceiverBehaviour& b) { b.faults = {fault("STIM", 2, ReplyFaultKind::Lost)}; },
     RunOutcome::ReceiverFault, "no reply to STIM", UpToSetTime},
    {"the set phase's date reply lost",
     [](sim::ReceiverBehaviour& b) { b.faults = {fault("DATE", 2, ReplyFaultKind::Lost)}; },
     RunOutcome::ReceiverFault, "no reply to DATE", UpToSetDate},
    {"the first time reply lost",
     [](sim::ReceiverBehaviour& b) { b.faults = {fault("STIM", 1, ReplyFaultKind::Lost)}; },
     RunOutcome::ReceiverFault,
     "no reply to STIM",
     {"STUS", "DATE", "STIM"}},
    {"the set phase's time reply late, past the time-out",
     [](sim::ReceiverBehaviour& b) { b.faults = {fault("STIM", 2, ReplyFaultKind::Late)}; },
     RunOutcome::ReceiverFault, "no reply to STIM", UpToSetTime},
    {"a time reply cut short",
     [](sim::ReceiverBehaviour& b) { b.faults = {fault("STIM", 2, ReplyFaultKind::Cut)}; },
     RunOutcome::ReceiverFault, "the reply to STIM was cut short", UpToSetTime},
    {"a status reply cut short",
     [](sim::ReceiverBehaviour& b) { b.faults = {fault("STUS", 1, ReplyFaultKind::Cut)}; },
     RunOutcome::ReceiverFault,
     "a status reply was cut short",
     {"STUS"}},
    {"a date reply not of its form",
     [](sim::ReceiverBehaviour& b) { b.dateReply = "2003-05-01 THU"; },
     RunOutcome::ReceiverFault,
     "the reply to DATE is not \"yyyy/mm/dd\": \"2003-05-01 THU\"",
     {"STUS", "DATE"}},
    {"a time reply not of its form",
     [](sim::ReceiverBehaviour& b) { b.timeReply = "12:00"; },
     RunOutcome::ReceiverFault,
     "the reply to STIM is not \"hh:mm:ss\": \"12:00\"",
     {"STUS", "DATE", "STIM"}},
    {"a time reply with a control byte after its time",
     [](sim::ReceiverBehaviour& b) { b.timeReplySuffix = "\x01"; },
     RunOutcome::ReceiverFault,
     "the reply to STIM is not \"hh:mm:ss\": \"12:00:00?\"",
     {"STUS", "DATE", "STIM"}},
    {"a weekday that is not the date's",
     [](sim::ReceiverBehaviour& b) { b.dateReply = "2003/05/01 FRI"; },
     RunOutcome::ReceiverFault,
     "the weekday of the date reply is not its date's",
     {"STUS", "DATE", "STIM"}},
    {"a status of \"unadjusted\"",
     [](sim::ReceiverBehaviour& b) { b.statusLines = {"JJY unadjusted"}; },
     RunOutcome::NoAnswer,
     "no status reply with the word \"adjusted\"",
     {"STUS"}},
};

TEST(ReceiverFault, EachFaultyReplyEndsTheRunWithoutSettingTheClock) {
    for (const FaultCase& c : faultCases) {
        for (bool csv : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (csv ? " (CSV log)" : " (text log)"));
            sim::ReceiverBehaviour receiver;
            c.misbehave(receiver);
            // The check's time reply comes on the receiver's 12:00:00.
            test::VirtualRun run({.start = encodeDateTime(2003, 5, 1, 11, 59, 57, 300000000),
                                  .pcOffset = 0,
                                  .receiver = receiver});
            run.state.Log.CsvLog = csv;
            const RunReport report = run.sync.TimeGetSet();
            EXPECT_EQ(report.outcome, c.outcome);
            EXPECT_EQ(report.receiverFault, c.fault);
            EXPECT_TRUE(run.clock.sets().empty());
            if (c.outcome != RunOutcome::Inconsistent) {
                EXPECT_EQ(run.logLines(), csv ? std::vector<std::string>{} : CommunicationError);
                EXPECT_EQ(run.host.statuses,
                          (std::vector<std::string>{"[Error]電波時計と通信できません。"}));
            }
            EXPECT_EQ(run.commands(), c.commands);
            EXPECT_FALSE(run.state.RS232.Opened());
        }
    }
}

// What the receiver may add to its replies beyond what a reading needs: nothing after the
// date, another text, a weekday in other letters, check characters after the time.
TEST(ReceiverFault, RepliesWithMoreOrLessThanTheUsualFormAreRead) {
    struct Case {
        const char* name;
        std::optional<std::string> date;
        std::string timeSuffix;
    } cases[] = {
        {"a bare date", "2003/05/01", ""},
        {"a date with another text", "2003/05/01 12", ""},
        {"a weekday in small letters", "2003/05/01 thu", ""},
        {"check characters after the time", std::nullopt, "3F"},
        {"a temperature after the time", std::nullopt, " 25.0C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverBehaviour receiver;
        receiver.dateReply = c.date;
        receiver.timeReplySuffix = c.timeSuffix;
        test::VirtualRun run({.start = encodeDateTime(2003, 5, 1, 11, 59, 57, 300000000),
                              .pcOffset = -1.5,
                              .receiver = receiver});
        const RunReport report = run.sync.TimeGetSet();
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
        EXPECT_NEAR(run.setError(), 0.0, 20e-6);
    }
}

// The reading to be set jumps away from the first one: the receiver sends it on its second
// boundary as usual, so only the comparison of the two readings can tell. A jump of one second
// either way lies far within the limit: the comparison alone keeps it from being set.
TEST(ReceiverFault, SetReadingThatDisagreesWithTheFirstIsNotSet) {
    // The receiver and the PC at noon, so that a time shifted three hours stays on the reply's
    // date.
    const double noon = test::secondsToLocalNoon();
    struct Case {
        ReplyFault jump;
        const char* drift;
    } cases[] = {
        {fault("DATE", 2, ReplyFaultKind::Shifted, 365 * 86400.0), "3153(6000|5999)"},
        {fault("STIM", 2, ReplyFaultKind::Shifted, 3 * 3600.0), "(10800|10799)"},
        {fault("STIM", 2, ReplyFaultKind::Shifted, -3 * 3600.0), "-(10800|10799)"},
        {fault("STIM", 2, ReplyFaultKind::Shifted, 1.0), "(1|0\\.99\\d*)"},
        {fault("STIM", 2, ReplyFaultKind::Shifted, -1.0), "-(1|0\\.99\\d*)"},
    };
    for (const Case& c : cases) {
        for (bool csv : {false, true}) {
            SCOPED_TRACE(c.jump.command + " " + std::to_string(c.jump.shiftSeconds) +
                         (csv ? " (CSV log)" : " (text log)"));
            SyncRigOptions o;
            o.csv = csv;
            // Every time reply after the first jumps: a busy machine may make the run ask once
            // more.
            ReplyFault again = c.jump;
            again.occurrence = c.jump.occurrence + 1;
            o.receiver.faults = {c.jump, again};
            o.receiver.clockOffsetSeconds = noon;
            SyncRig rig(o);
            rig.host.limit = 60;
            rig.clock.setWallOffsetSeconds(noon - 20);

            const RunReport report = rig.sync.TimeGetSet();
            EXPECT_EQ(report.outcome, RunOutcome::Inconsistent);
            EXPECT_TRUE(rig.clock.sets().empty());
            const auto log = rig.logLines();
            if (csv) {
                EXPECT_TRUE(log.empty());
            } else {
                ASSERT_EQ(log.size(), 1u);
                EXPECT_TRUE(std::regex_match(
                    log[0], std::regex(R"(\[T\] \[Error\] Inconsistent RadioClock Time:)"
                                       R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \()" +
                                       std::string(c.drift) + R"((\.\d+)?s\))")))
                    << log[0];
            }
            EXPECT_EQ(rig.host.statuses,
                      (std::vector<std::string>{"[Error]電波時計の時刻が一致しません。"}));
            EXPECT_FALSE(rig.state.RS232.Opened());
        }
    }
}

} // namespace
} // namespace tavrine
