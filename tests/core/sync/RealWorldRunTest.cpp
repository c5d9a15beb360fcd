// Whole runs in virtual time against what a PC meets in the world: a change of summer time, a
// suspend in the middle of a run, midnight with a date that turns late, receivers that answer
// at once or off their boundaries, seen through a USB adapter. None may set a wrong time; a
// sound receiver is still adjusted.
#include "core/system/TimeZones.h"
#include "tests/support/InTimeZone.h"
#include "tests/support/VirtualRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::InTimeZone;
using test::VirtualRun;
using test::VirtualRunOptions;

// The spin reads the clock once per microsecond of virtual time; a set is that exact.
constexpr double ExactSeconds = 20e-6;

// The local time of this machine `secondsAfter` a UTC instant.
DateTime localAt(std::int64_t unixSeconds, double secondsAfter) {
    return localDateTime(plusSeconds(fromUnixNs(unixSeconds * 1000000000), secondsAfter));
}

// The PC in a zone whose summer time ends (or begins) during the run, the receiver telling
// Japan time: the second added to the reading is added on the UTC line, never in wall time.
TEST(RealWorldRun, AChangeOfSummerTimeDuringTheRunSetsTheTrueTime) {
    struct Case {
        const char* pcZone;
        std::int64_t change; // UTC
    } cases[] = {
        {"Europe/Berlin", 1792890000},       // 2026-10-25 01:00 UTC, back an hour
        {"Europe/Berlin", 1774746000},       // 2026-03-29 01:00 UTC, forward an hour
        {"America/New_York", 1793512800},    // 2026-11-01 06:00 UTC, back an hour
        {"Australia/Lord_Howe", 1775314800}, // back half an hour
    };
    for (const Case& c : cases) {
        for (double before : {-7.2, -6.2, -4.7, -3.2}) {
            SCOPED_TRACE(std::string(c.pcZone) + " " + std::to_string(before));
            InTimeZone zone(c.pcZone);
            sim::ReceiverBehaviour receiver;
            receiver.zone = "Asia/Tokyo";
            VirtualRun run({.start = localAt(c.change, before), .receiver = receiver});
            run.host.zone = "Asia/Tokyo";
            const RunReport report = run.sync.TimeGetSet();
            ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
            EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
            EXPECT_NEAR(*report.adjustmentSeconds, 2.5, 0.001);
        }
    }
}

// A receiver that tells the PC's own zone: its wall time in the hour that the return to
// standard time repeats names two instants, and the run does not guess.
TEST(RealWorldRun, AReadingInTheRepeatedHourOfTheReceiversZoneIsRefused) {
    InTimeZone zone("Europe/Berlin");
    VirtualRun run({.start = localAt(1792890000, 600), .pcOffset = 0});
    const RunReport report = run.sync.TimeGetSet();
    EXPECT_EQ(report.outcome, RunOutcome::ReceiverFault);
    EXPECT_THAT(report.receiverFault, ::testing::HasSubstr("happens twice there"));
    EXPECT_TRUE(run.clock.sets().empty());
}

// The machine sleeps after the set phase's first reply: the sleep is in every instant that
// places the set, measured only as well as the battery clock did, so the set is refused rather
// than made from that. So is a system clock that moved otherwise than the boot clock (another
// program's set).
TEST(RealWorldRun, ASuspendOrAClockJumpBeforeTheSetIsRefused) {
    struct Case {
        const char* name;
        std::int64_t lengthNs;
        std::int64_t resumeErrorNs;
        const char* refusal;
    } cases[] = {
        {"twenty seconds asleep before the set", 20 * 1000000000LL, 0,
         "the machine slept 20.000 s"},
        {"a clock put back 0.3 s", 0, -300000000, "jumped by -0.300 s"},
        {"a clock put forward 6 ms", 0, 6000000, "jumped by 0.006 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRun run;
        // The set phase's replies come 4 s and 5 s after the start, the set at 6 s.
        run.clock.suspendAt(1000 * 1000000LL + 5500000000LL, c.lengthNs, c.resumeErrorNs);
        const RunReport report = run.sync.TimeGetSet();
        EXPECT_EQ(report.outcome, RunOutcome::ClockJumped);
        EXPECT_THAT(report.receiverFault, ::testing::HasSubstr(c.refusal));
        EXPECT_TRUE(run.clock.sets().empty());
        EXPECT_THAT(run.logLines(),
                    ::testing::ElementsAre(::testing::StartsWith("[T] [Error] Clock Jump (")));
        EXPECT_EQ(report.statusText, "[Error]時刻の測定中に時計が飛びました。");
    }
}

// A suspend before the replies that place the set is only time that passed.
TEST(RealWorldRun, ASuspendBeforeTheSetPhaseIsOnlyTimeThatPassed) {
    VirtualRun run;
    run.clock.suspendAt(1000 * 1000000LL + 1000000000LL, 30 * 1000000000LL, 0);
    const RunReport report = run.sync.TimeGetSet();
    ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
    EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
}

// Around midnight: a date that turns a few seconds late, a date asked just before midnight for
// a time just after it, a PC a whole day off.
TEST(RealWorldRun, MidnightNeverSetsADayWrong) {
    struct Case {
        const char* name;
        DateTime start;
        std::chrono::milliseconds dateLag;
        double pcOffset;
        int limit;
        RunOutcome outcome;
    } cases[] = {
        {"date turns 5 s late, run just after midnight",
         encodeDateTime(2026, 12, 16, 0, 0, 0, 300000000), 5000ms, -2.5, 0, RunOutcome::Adjusted},
        {"date turns 5 s late, run just before midnight",
         encodeDateTime(2026, 12, 15, 23, 59, 54, 300000000), 5000ms, -2.5, 0,
         RunOutcome::Adjusted},
        // Later than the run waits: the reading lies a whole day from the PC clock just after
        // midnight, which a date not yet turned explains better than the PC's error.
        {"date turns 40 s late", encodeDateTime(2026, 12, 16, 0, 0, 0, 300000000), 40000ms, -2.5, 0,
         RunOutcome::ReceiverFault},
        // The check's date asked at 23:59:59 for a time of 00:00:00: asked again after midnight.
        {"the check across midnight", encodeDateTime(2026, 12, 15, 23, 59, 57, 930000000), 0ms,
         -2.5, 60, RunOutcome::Adjusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverBehaviour receiver;
        receiver.dateLag = c.dateLag;
        VirtualRun run(
            {.start = c.start, .pcOffset = c.pcOffset, .receiver = receiver, .limit = c.limit});
        const RunReport report = run.sync.TimeGetSet();
        EXPECT_EQ(report.outcome, c.outcome) << report.receiverFault;
        if (c.outcome == RunOutcome::Adjusted) {
            ASSERT_EQ(run.clock.sets().size(), 1u);
            EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
        } else {
            EXPECT_TRUE(run.clock.sets().empty());
        }
        EXPECT_TRUE(report.hint.empty()) << report.hint;
    }
}

// Around a possible leap second (before 00:00:00 UTC of 1 January or 1 July, 08:59:60 in Japan)
// a run waits until it has passed and sets the clock right; a receiver that tells the leap
// second itself is a receiver fault, never a conversion error's box.
TEST(RealWorldRun, ALeapSecondNeverSetsTheClockASecondWrong) {
    InTimeZone zone("UTC");
    const struct {
        const char* name;
        DateTime start;
        std::optional<std::string> timeReply;
        RunOutcome outcome;
    } cases[] = {
        {"a minute before the new year",
         encodeDateTime(2026, 12, 31, 23, 59, 0, 300000000),
         {},
         RunOutcome::Adjusted},
        {"seconds before 1 July",
         encodeDateTime(2027, 6, 30, 23, 59, 55, 300000000),
         {},
         RunOutcome::Adjusted},
        {"just after the new year",
         encodeDateTime(2027, 1, 1, 0, 0, 3, 300000000),
         {},
         RunOutcome::Adjusted},
        {"the leap second told", encodeDateTime(2026, 12, 31, 12, 0, 0, 300000000), "23:59:60",
         RunOutcome::ReceiverFault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ReceiverBehaviour receiver;
        receiver.timeReply = c.timeReply;
        VirtualRun run({.start = c.start, .receiver = receiver, .limit = 0});
        const RunReport report = run.sync.TimeGetSet();
        EXPECT_EQ(report.outcome, c.outcome) << report.receiverFault;
        if (c.outcome == RunOutcome::Adjusted) {
            ASSERT_EQ(run.clock.sets().size(), 1u);
            EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
            // Set only once the possible leap second is 10 s behind.
            const auto setAt = run.clock.sets()[0].trueTime;
            const auto day = std::chrono::floor<std::chrono::days>(setAt + 1min);
            EXPECT_GE(setAt - day, 10s);
        } else {
            EXPECT_TRUE(run.clock.sets().empty());
            EXPECT_NE(report.receiverFault.find("leap second"), std::string::npos)
                << report.receiverFault;
        }
    }
}

// A PC a whole day behind is over the limit, but not in another time zone: no hint says so.
TEST(RealWorldRun, AWholeDayOffGivesNoHintAboutTimeZones) {
    VirtualRun run({.pcOffset = -86400, .limit = 60});
    const RunReport report = run.sync.TimeGetSet();
    EXPECT_EQ(report.outcome, RunOutcome::LimitReached);
    EXPECT_TRUE(report.hint.empty()) << report.hint;
    EXPECT_THAT(run.logLines(), ::testing::ElementsAre(
                                    ::testing::StartsWith("[T] [Don't Adjust] RadioClock Time:")));
}

// Receivers that do not answer on their boundaries: a prompt one is timed by watching its
// second change, to within its round trip, with or without a USB adapter's latency; one that
// answers half a second after each command is too slow to time and is refused.
TEST(RealWorldRun, PromptReceiversAreTimedByTheirSecondChangeOrRefused) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        std::chrono::microseconds grid;
        double roundTrip; // seconds: the bound of the set's error
        bool adjusted;
    } cases[] = {
        {"at once", 0ms, 0us, 0.031, true},
        {"6 ms, behind a 16 ms latency timer", 6ms, 16000us, 0.053, true},
        {"30 ms", 30ms, 0us, 0.061, true},
        {"500 ms after each command", 500ms, 0us, 0, false},
    };
    for (const Case& c : cases) {
        for (int replies : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(replies) + " replies");
            sim::ReceiverBehaviour receiver;
            receiver.timeAtSecondBoundary = false;
            receiver.replyDelay = c.delay;
            receiver.latencyGrid = c.grid;
            VirtualRun run({.receiver = receiver, .replies = replies});
            const RunReport report = run.sync.TimeGetSet();
            if (!c.adjusted) {
                EXPECT_EQ(report.outcome, RunOutcome::ReceiverFault);
                EXPECT_THAT(
                    report.receiverFault,
                    ::testing::MatchesRegex("the receiver answers 5[0-9][0-9] ms after each "
                                            "command, not on its second boundaries.*"));
                EXPECT_TRUE(run.clock.sets().empty());
                continue;
            }
            ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
            EXPECT_LE(std::abs(run.setError()), c.roundTrip);
        }
    }
}

// A receiver on its boundaries seen through a USB adapter's latency timer: every reply late by
// up to the timer, the least late placing the set.
TEST(RealWorldRun, ABoundaryReceiverBehindALatencyTimerIsSetWithinTheTimer) {
    sim::ReceiverBehaviour receiver;
    receiver.latencyGrid = 16ms;
    receiver.lineLatency = 1000us;
    VirtualRun run({.receiver = receiver, .replies = 3});
    const RunReport report = run.sync.TimeGetSet();
    ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
    EXPECT_LE(run.setError(), 0.0);
    EXPECT_GE(run.setError(), -0.017);
}

// Where the line holds bytes back (a UART's FIFO until its trigger or its time-out, a USB
// adapter's latency timer), each reply's start is dated from how many bytes each read returned:
// over boundaries at every phase of the line, the median set is within a quarter of the timer's
// period, and within a fraction of a character behind a FIFO, never ahead of the true time. The
// figures of each (in virtual time) are printed: more time replies shrink a timer's error.
TEST(RealWorldRun, WhatTheLineHoldsBackIsDatedOut) {
    struct Case {
        const char* name;
        std::chrono::microseconds grid;
        int fifoTrigger;
        int replies;
        double medianBound; // seconds
    } cases[] = {
        {"16 ms latency timer, 1 reply", 16000us, 0, 1, 0.004},
        {"16 ms latency timer, 3 replies", 16000us, 0, 3, 0.004},
        {"16 ms latency timer, 5 replies", 16000us, 0, 5, 0.004},
        {"1 ms latency timer, 1 reply", 1000us, 0, 1, 0.00025},
        {"1 ms latency timer, 3 replies", 1000us, 0, 3, 0.00025},
        {"FIFO at 8 bytes, 1 reply", 0us, 8, 1, 0.0001},
        {"FIFO at 14 bytes, 1 reply", 0us, 14, 1, 0.0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> errors;
        for (int i = 0; i < 61; ++i) {
            sim::ReceiverBehaviour receiver;
            receiver.latencyGrid = c.grid;
            receiver.fifoTrigger = c.fifoTrigger;
            // Boundaries at every phase of the timer.
            const int startNs = 300000000 + (i * 7919000) % 600000000;
            VirtualRun run({.start = encodeDateTime(2026, 12, 15, 10, 0, 0, startNs),
                            .receiver = receiver,
                            .replies = c.replies});
            const RunReport report = run.sync.TimeGetSet();
            ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.receiverFault;
            errors.push_back(run.setError());
        }
        EXPECT_LE(*std::max_element(errors.begin(), errors.end()), 0.00001)
            << "a set ahead of the true time";
        for (double& e : errors)
            e = std::abs(e) * 1e3;
        std::sort(errors.begin(), errors.end());
        const double median = errors[errors.size() / 2];
        EXPECT_LE(median, c.medianBound * 1e3) << "ms";
        std::printf("  %-32s |set error| median %.3f ms, p95 %.3f ms, max %.3f ms\n", c.name,
                    median, errors[errors.size() * 95 / 100], errors.back());
    }
}

// The log tells what holds a hardware port's bytes back at the first run, and again only when
// that changes.
TEST(RealWorldRun, TheLogTellsTheLineOfAHardwarePortOnceUntilItChanges) {
    sim::ReceiverBehaviour receiver;
    receiver.fifoTrigger = 8;
    VirtualRun run({.receiver = receiver});
    run.sync.TimeGetSet();
    run.sync.TimeGetSet();
    receiver.fifoTrigger = 14;
    run.receiver.setBehaviour(receiver);
    run.sync.TimeGetSet();
    std::vector<std::string> told;
    for (const std::string& line : run.logLines())
        if (line.rfind("[T] [Line] ", 0) == 0) told.push_back(line.substr(11, 35));
    EXPECT_EQ(told, (std::vector<std::string>{"UART, receive trigger 8 bytes: hold",
                                              "UART, receive trigger 14 bytes: hol"}));
}

} // namespace
} // namespace tavrine
