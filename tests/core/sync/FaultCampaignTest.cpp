// A fault campaign: many whole runs against a receiver whose replies go wrong at random, on the
// set path the program takes (monotonic alignment), in virtual time. After every run the clock
// must have been left alone or set within a second of the true time, and a sound receiver must
// always get its adjustment.
#include "core/AppState.h"
#include "core/rtl/DateTimeText.h"
#include "core/sync/Synchroniser.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

namespace tavrine {
namespace {

using sim::ReplyFault;
using sim::ReplyFaultKind;

constexpr std::uint32_t TickWrapGuard = 4294957295u;

struct Trial {
    DateTime trueStart;
    std::uint32_t startTick = 1000;
    double pcOffsetSeconds = 0;
    int limit = 60;
    sim::ReceiverBehaviour receiver;
    std::vector<std::string> faultNames; // what was injected, for the counts
};

const char* kindName(ReplyFaultKind kind) {
    switch (kind) {
    case ReplyFaultKind::Lost:
        return "lost";
    case ReplyFaultKind::Cut:
        return "cut";
    case ReplyFaultKind::Garbled:
        return "garbled";
    case ReplyFaultKind::Late:
        return "late";
    case ReplyFaultKind::Shifted:
        return "shifted";
    case ReplyFaultKind::Delayed:
        return "delayed";
    }
    return "?";
}

const char* outcomeName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Adjusted:
        return "adjusted";
    case RunOutcome::Answered:
        return "answered";
    case RunOutcome::LimitReached:
        return "limit reached";
    case RunOutcome::Busy:
        return "busy";
    case RunOutcome::OpenFailed:
        return "open failed";
    case RunOutcome::NoAnswer:
        return "no answer";
    case RunOutcome::ReceiverFault:
        return "receiver fault";
    case RunOutcome::Inconsistent:
        return "inconsistent";
    case RunOutcome::SetFailed:
        return "set failed";
    case RunOutcome::CloseFailed:
        return "close failed";
    }
    return "?";
}

// A shift of the date or the time that a glitching receiver might tell.
double drawShift(std::mt19937& random, const std::string& command) {
    static const double dateShifts[] = {86400, -86400, 365 * 86400.0, -365 * 86400.0};
    static const double timeShifts[] = {1, -1, 2, 59, -60, 3600, 3 * 3600, -9 * 3600};
    std::uniform_int_distribution<std::size_t> pick(0, 3);
    std::uniform_int_distribution<std::size_t> pickTime(0, 7);
    return command == "DATE" ? dateShifts[pick(random)] : timeShifts[pickTime(random)];
}

Trial drawTrial(std::mt19937& random) {
    auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    auto between = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };

    Trial t;
    t.trueStart =
        encodeDateTime(between(2001, 2037), between(1, 12), between(1, 28), between(0, 23),
                       between(0, 59), between(0, 59), between(0, 999999) * 1000);
    if (chance(0.1)) // the last-minute guard
        t.trueStart = DateTime{std::floor(t.trueStart.days) + (86400 - between(5, 25)) / 86400.0};
    if (chance(0.05)) // the tick-wrap guard
        t.startTick = TickWrapGuard - 2001 - static_cast<std::uint32_t>(between(0, 2500));
    t.pcOffsetSeconds =
        chance(0.1) ? between(-5, 5) * 3600.0 + between(-30, 30) : between(-50000, 50000) / 1000.0;
    t.limit = chance(0.3) ? 0 : 60;
    t.receiver.clockOffsetSeconds = 0; // the receiver tells the true time

    if (chance(0.25)) return t; // a sound receiver
    if (chance(0.1)) {
        const char* statuses[] = {"JJY unadjusted", "JJY receiving", "adjustedness"};
        t.receiver.statusLines = {statuses[between(0, 2)]};
        t.faultNames.push_back("status not adjusted");
    }
    if (chance(0.07)) {
        t.receiver.hangUpAfterCommands = between(1, 8);
        t.faultNames.push_back("hang-up");
    }
    const char* commands[] = {"STUS", "DATE", "STIM"};
    const ReplyFaultKind kinds[] = {ReplyFaultKind::Lost,    ReplyFaultKind::Cut,
                                    ReplyFaultKind::Garbled, ReplyFaultKind::Late,
                                    ReplyFaultKind::Shifted, ReplyFaultKind::Delayed};
    for (int n = between(t.faultNames.empty() ? 1 : 0, 2); n > 0; --n) {
        ReplyFault f;
        f.command = commands[between(0, 2)];
        f.kind = kinds[between(0, 5)];
        if (f.kind == ReplyFaultKind::Shifted && f.command == "STUS") f.command = "STIM";
        // STUS is asked once; DATE twice; STIM once, then once or three times before the set,
        // as often again after a guard's wait.
        f.occurrence = f.command == "STUS" ? 1 : between(1, f.command == "STIM" ? 5 : 2);
        if (f.kind == ReplyFaultKind::Shifted) f.shiftSeconds = drawShift(random, f.command);
        // A few milliseconds, or past the spread the set phase's time replies may have.
        if (f.kind == ReplyFaultKind::Delayed)
            f.lateBy = std::chrono::milliseconds(chance(0.7) ? between(1, 40) : between(60, 400));
        t.receiver.faults.push_back(f);
        t.faultNames.push_back(f.command + " " + kindName(f.kind));
    }
    return t;
}

int campaignRuns() {
    const char* text = std::getenv("TAVRINE_CAMPAIGN_RUNS");
    return text ? std::max(1, std::atoi(text)) : 1500;
}

TEST(FaultCampaign, NoFaultSetsAWrongTimeAndASoundReceiverIsAlwaysAdjusted) {
    const unsigned seed = 20261215;
    std::mt19937 random(seed);
    test::TempDir dir;
    const RegionalSettings regional = RegionalSettings::japanese();

    std::map<std::string, int> injected;
    std::map<std::string, int> outcomes;
    int runs = 0, soundRuns = 0, violations = 0, sets = 0;
    double worstSetErrorSeconds = 0;
    // By the count of time replies before the set: one cannot tell a late reply from the
    // boundary, several can as long as one of them is on time.
    std::map<int, double> worstByReplies;

    for (int i = 0; i < campaignRuns(); ++i) {
        Trial t = drawTrial(random);
        for (const auto& name : t.faultNames)
            ++injected[name];
        test::VirtualClock clock(t.trueStart, t.startTick);
        clock.setPcOffsetSeconds(t.pcOffsetSeconds);
        test::VirtualReceiver receiver(clock, t.receiver, seed + static_cast<unsigned>(i));
        AppState state(receiver, clock);
        state.Log.CsvLog = i % 2 == 1;
        state.Log.LogFileName = dir.file(state.Log.CsvLog ? "campaign.csv" : "campaign.log");
        test::VirtualHost host(clock);
        host.limit = t.limit;
        // Two runs in three ask for three time replies before the set, as the program does.
        host.replies = i % 3 == 0 ? 1 : 3;
        Synchroniser sync(state, host, regional);

        std::string outcome;
        RunOutcome reported = RunOutcome::Busy;
        try {
            reported = sync.TimeGetSet().outcome;
            outcome = outcomeName(reported);
        } catch (const EConvertError&) {
            outcome = "conversion error";
        }
        ++runs;
        ++outcomes[outcome];

        std::string problem;
        for (const auto& set : clock.sets()) {
            ++sets;
            const double error = (toDateTime(set.value).days - set.trueTime.days) * 86400;
            worstSetErrorSeconds = std::max(worstSetErrorSeconds, std::fabs(error));
            worstByReplies[host.replies] = std::max(worstByReplies[host.replies], std::fabs(error));
            if (std::fabs(error) > 1.0) problem = "set " + std::to_string(error) + " s off";
        }
        if (clock.sets().size() > 1) problem = "set more than once";
        if ((reported == RunOutcome::Adjusted) != (clock.sets().size() == 1))
            problem =
                "reported " + outcome + " after " + std::to_string(clock.sets().size()) + " sets";
        const bool withinLimit =
            t.limit == 0 || std::fabs(t.pcOffsetSeconds) < t.limit * 60.0 - 1.0;
        if (t.faultNames.empty()) {
            ++soundRuns;
            if (withinLimit && reported != RunOutcome::Adjusted)
                problem = "sound receiver not adjusted: " + outcome + " (" + host.status + ")";
        }
        if (state.RS232.Opened()) problem = "port left open";
        if (!problem.empty()) {
            ++violations;
            std::string faults;
            for (const auto& name : t.faultNames)
                faults += " [" + name + "]";
            ADD_FAILURE() << "run " << i << ": " << problem << "; start "
                          << logTimeStamp(t.trueStart) << ", PC offset " << t.pcOffsetSeconds
                          << " s, limit " << t.limit << ", tick " << t.startTick << ", faults"
                          << faults;
        }
    }

    std::cout << "Fault campaign (seed " << seed << "): " << runs << " runs, " << soundRuns
              << " with a sound receiver, " << sets << " clock sets, worst set error "
              << worstSetErrorSeconds * 1e3 << " ms, " << violations << " violations\n";
    std::cout << "  worst set error by time replies before the set:";
    for (const auto& [replies, worst] : worstByReplies)
        std::cout << " " << replies << ": " << worst * 1e3 << " ms";
    std::cout << "\n";
    std::cout << "  faults injected:";
    for (const auto& [name, count] : injected)
        std::cout << " " << name << "=" << count;
    std::cout << "\n  outcomes:";
    for (const auto& [name, count] : outcomes)
        std::cout << " " << name << "=" << count;
    std::cout << "\n";
    EXPECT_EQ(violations, 0);
    EXPECT_GE(runs, 1000);
}

} // namespace
} // namespace tavrine
