// A fault campaign: many whole runs in virtual time, on the set path the program takes,
// against receivers of every kind the program meets (answering on their second boundaries or at
// once, behind a USB adapter's latency grid, slow ones), whose replies go wrong at random, on PCs
// and receivers in zones with summer time, around midnight, with the machine suspended in the
// middle of a run. After every run the clock must have been left alone or set within a few
// milliseconds of the true time (a prompt receiver: within its round trip), and a sound receiver
// must always get its adjustment.
#include "core/AppState.h"
#include "core/rtl/DateTimeText.h"
#include "core/sync/Synchroniser.h"
#include "core/system/TimeZones.h"
#include "tests/support/InTimeZone.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>

namespace tavrine {
namespace {

using sim::ReplyFault;
using sim::ReplyFaultKind;
using namespace std::chrono_literals;

constexpr std::uint32_t TickWrapGuard = 4294957295u;
constexpr std::int64_t NsPerSecond = 1000000000;

struct Suspend {
    std::int64_t afterNs;  // boot clock after the run's start
    std::int64_t lengthNs; // asleep
    std::int64_t resumeErrorNs;
};

struct Trial {
    SysTime trueStart;
    std::uint32_t startTick = 1000;
    double pcOffsetSeconds = 0;
    int limit = 60;
    std::string pcZone = "UTC";
    std::string receiverZone = "local";
    std::string kind = "boundary";
    sim::ReceiverBehaviour receiver;
    std::optional<Suspend> suspend;
    // How far from the true time a set may be: what the line and the receiver's kind allow.
    double allowedErrorSeconds = 0.005;
    // A receiver that answers as it should, when nothing else (a suspend, a change of summer
    // time, the limit) may refuse the run: it must be adjusted.
    bool sound = true;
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
    case RunOutcome::ClockJumped:
        return "clock jumped";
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

// Changes of summer time (UTC): Berlin's and New York's in both directions, and Lord Howe's
// half hour.
const std::int64_t ZoneChanges[] = {
    1774746000, // 2026-03-29 01:00 UTC, Europe/Berlin forward
    1792890000, // 2026-10-25 01:00 UTC, Europe/Berlin back
    1772953200, // 2026-03-08 07:00 UTC, America/New_York forward
    1793512800, // 2026-11-01 06:00 UTC, America/New_York back
    1775314800, // 2026-04-04 15:00 UTC, Australia/Lord_Howe back half an hour
    1791041400, // 2026-10-03 15:30 UTC, Australia/Lord_Howe forward half an hour
};
const char* const Zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                             "Asia/Tokyo"};

Trial drawTrial(std::mt19937& random) {
    auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    auto between = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };

    Trial t;
    t.pcZone = Zones[between(0, 4)];
    t.receiverZone = chance(0.6) ? "local" : chance(0.6) ? "Asia/Tokyo" : Zones[between(1, 3)];
    if (t.receiverZone != "local") t.receiver.zone = t.receiverZone;
    const std::string receiverWallZone = t.receiverZone == "local" ? t.pcZone : t.receiverZone;
    // 2001 to 2037.
    t.trueStart = fromUnixNs(between(978307200, 2145916799) * NsPerSecond + between(0, 999999999));
    if (chance(0.12)) {
        // Around the receiver's midnight, its date turning a few seconds late or not.
        LocalTime wall = zoneWallTime(t.trueStart, receiverWallZone);
        wall.hour = 0;
        wall.minute = 0;
        wall.second = 0;
        if (const auto midnight = zoneWallToInstant(wall, receiverWallZone, t.trueStart))
            t.trueStart = *midnight + std::chrono::seconds(between(-30, 12)) +
                          std::chrono::nanoseconds(between(0, 999999999));
        if (chance(0.5)) {
            t.receiver.dateLag = std::chrono::milliseconds(between(500, 8000));
            t.faultNames.push_back("date turns late");
        }
    } else if (chance(0.12)) {
        // Around a change of summer time, of the PC's zone or the receiver's.
        t.trueStart = fromUnixNs(ZoneChanges[between(0, 5)] * NsPerSecond) +
                      std::chrono::seconds(between(-25, 12)) +
                      std::chrono::nanoseconds(between(0, 999999999));
        t.sound = false; // a reading the change makes ambiguous is refused
    }
    if (chance(0.05)) // the tick-wrap guard
        t.startTick = TickWrapGuard - 2001 - static_cast<std::uint32_t>(between(0, 2500));
    t.pcOffsetSeconds =
        chance(0.1) ? between(-5, 5) * 3600.0 + between(-30, 30) : between(-50000, 50000) / 1000.0;
    t.limit = chance(0.3) ? 0 : 60;
    t.receiver.clockOffsetSeconds = 0; // the receiver tells the true time

    // The kind of receiver and the line to it.
    const double kind = std::uniform_real_distribution<double>(0, 1)(random);
    if (kind < 0.15) {
        t.kind = "boundary, USB adapter";
        t.receiver.latencyGrid = 16ms;
        t.receiver.lineLatency = std::chrono::microseconds(between(0, 3000));
        t.allowedErrorSeconds = 0.005 + 0.016 + 0.003;
    } else if (kind < 0.35) {
        t.kind = "prompt";
        t.receiver.timeAtSecondBoundary = false;
        t.receiver.replyDelay = std::chrono::milliseconds(between(0, 40));
        if (chance(0.5)) t.receiver.latencyGrid = 16ms;
        // Its round trip: the delay, its 20 ms of thinking, the adapter's grid, the line.
        t.allowedErrorSeconds = static_cast<double>(t.receiver.replyDelay.count()) / 1e3 + 0.020 +
                                (t.receiver.latencyGrid.count() > 0 ? 0.016 : 0) + 0.011;
    } else if (kind < 0.45) {
        t.kind = "prompt, slow";
        t.receiver.timeAtSecondBoundary = false;
        t.receiver.replyDelay = std::chrono::milliseconds(between(300, 700));
        t.allowedErrorSeconds = 0; // too slow to time: never set
        t.sound = false;
    }
    if (chance(0.08)) {
        t.suspend = Suspend{between(0, 8) * NsPerSecond + between(0, 999999999),
                            between(1, 60) * NsPerSecond,
                            chance(0.5) ? 0 : between(-1000000000, 1000000000)};
        t.faultNames.push_back("suspend");
        t.sound = false;
    }

    if (chance(0.25)) return t; // a sound receiver
    if (chance(0.1)) {
        const char* statuses[] = {"JJY unadjusted", "JJY receiving", "adjustedness"};
        t.receiver.statusLines = {statuses[between(0, 2)]};
        t.faultNames.push_back("status not adjusted");
        t.sound = false;
    }
    if (chance(0.07)) {
        t.receiver.hangUpAfterCommands = static_cast<int>(between(1, 8));
        t.faultNames.push_back("hang-up");
        t.sound = false;
    }
    const char* commands[] = {"STUS", "DATE", "STIM"};
    const ReplyFaultKind kinds[] = {ReplyFaultKind::Lost,    ReplyFaultKind::Cut,
                                    ReplyFaultKind::Garbled, ReplyFaultKind::Late,
                                    ReplyFaultKind::Shifted, ReplyFaultKind::Delayed};
    for (std::int64_t n = between(t.faultNames.empty() ? 1 : 0, 2); n > 0; --n) {
        ReplyFault f;
        f.command = commands[between(0, 2)];
        f.kind = kinds[between(0, 5)];
        if (f.kind == ReplyFaultKind::Shifted && f.command == "STUS") f.command = "STIM";
        f.occurrence =
            f.command == "STUS" ? 1 : static_cast<int>(between(1, f.command == "STIM" ? 5 : 2));
        if (f.kind == ReplyFaultKind::Shifted) f.shiftSeconds = drawShift(random, f.command);
        // A few milliseconds, or past the spread the set phase's time replies may have.
        if (f.kind == ReplyFaultKind::Delayed) {
            f.lateBy = std::chrono::milliseconds(chance(0.7) ? between(1, 40) : between(60, 400));
            // A reply that is late only looks like a receiver that is late: every reply of a
            // set may be, so the set may be that late too.
            t.allowedErrorSeconds += static_cast<double>(f.lateBy.count()) / 1e3;
        }
        t.receiver.faults.push_back(f);
        t.faultNames.push_back(f.command + " " + kindName(f.kind));
        t.sound = false;
    }
    return t;
}

int campaignRuns() {
    const char* text = std::getenv("TAVRINE_CAMPAIGN_RUNS");
    return text ? std::max(1, std::atoi(text)) : 2000;
}

TEST(FaultCampaign, NoFaultSetsAWrongTimeAndASoundReceiverIsAlwaysAdjusted) {
    const unsigned seed = 20261215;
    std::mt19937 random(seed);
    test::TempDir dir;
    const RegionalSettings regional = RegionalSettings::japanese();

    std::map<std::string, int> injected;
    std::map<std::string, int> outcomes;
    int runs = 0, soundRuns = 0, violations = 0, sets = 0;
    // By the kind of receiver: the worst set error, and how many runs set the clock.
    std::map<std::string, double> worstByKind;
    std::map<std::string, int> setsByKind, runsByKind;

    for (int i = 0; i < campaignRuns(); ++i) {
        Trial t = drawTrial(random);
        for (const auto& name : t.faultNames)
            ++injected[name];
        ++runsByKind[t.kind];
        test::InTimeZone pcZone(t.pcZone.c_str());
        test::VirtualClock clock(t.trueStart, t.startTick);
        clock.setPcOffsetSeconds(t.pcOffsetSeconds);
        if (t.suspend)
            clock.suspendAt(static_cast<std::int64_t>(t.startTick) * 1000000 + t.suspend->afterNs,
                            t.suspend->lengthNs, t.suspend->resumeErrorNs);
        test::VirtualReceiver receiver(clock, t.receiver, seed + static_cast<unsigned>(i));
        AppState state(receiver, clock);
        state.Log.CsvLog = i % 2 == 1;
        state.Log.LogFileName = dir.file(state.Log.CsvLog ? "campaign.csv" : "campaign.log");
        test::VirtualHost host(clock);
        host.limit = t.limit;
        host.zone = t.receiverZone;
        // Two runs in three ask for three time replies before the set, as the program does.
        host.replies = i % 3 == 0 ? 1 : 3;
        Synchroniser sync(state, host, regional);

        std::string outcome;
        RunOutcome reported = RunOutcome::Busy;
        std::string fault;
        try {
            const RunReport report = sync.TimeGetSet();
            reported = report.outcome;
            fault = report.receiverFault;
            outcome = outcomeName(reported);
        } catch (const EConvertError&) {
            outcome = "conversion error";
        }
        ++runs;
        ++outcomes[outcome];

        std::string problem;
        for (const auto& set : clock.sets()) {
            ++sets;
            ++setsByKind[t.kind];
            const double error = secondsBetween(set.trueTime, set.value);
            worstByKind[t.kind] = std::max(worstByKind[t.kind], std::fabs(error));
            if (std::fabs(error) > t.allowedErrorSeconds)
                problem = "set " + std::to_string(error * 1e3) + " ms off";
        }
        if (clock.sets().size() > 1) problem = "set more than once";
        if ((reported == RunOutcome::Adjusted) != (clock.sets().size() == 1))
            problem =
                "reported " + outcome + " after " + std::to_string(clock.sets().size()) + " sets";
        const bool withinLimit =
            t.limit == 0 || std::fabs(t.pcOffsetSeconds) < t.limit * 60.0 - 1.0;
        if (t.sound) {
            ++soundRuns;
            if (withinLimit && reported != RunOutcome::Adjusted)
                problem = "sound receiver not adjusted: " + outcome + " (" + host.status + ": " +
                          fault + ")";
        }
        if (state.RS232.Opened()) problem = "port left open";
        if (!problem.empty()) {
            ++violations;
            std::string faults;
            for (const auto& name : t.faultNames)
                faults += " [" + name + "]";
            ADD_FAILURE() << "run " << i << ": " << problem << "; " << t.kind << " receiver in "
                          << t.receiverZone << ", PC in " << t.pcZone << ", start "
                          << toUnixNs(t.trueStart) << " ns, PC offset " << t.pcOffsetSeconds
                          << " s, limit " << t.limit << ", tick " << t.startTick << ", faults"
                          << faults;
        }
    }

    std::cout << "Fault campaign (seed " << seed << "): " << runs << " runs, " << soundRuns
              << " with a sound receiver, " << sets << " clock sets, " << violations
              << " violations\n  by kind of receiver (runs, sets, worst set error):";
    for (const auto& [kind, count] : runsByKind)
        std::cout << "\n    " << kind << ": " << count << ", " << setsByKind[kind] << ", "
                  << worstByKind[kind] * 1e3 << " ms";
    std::cout << "\n  faults injected:";
    for (const auto& [name, count] : injected)
        std::cout << " " << name << "=" << count;
    std::cout << "\n  outcomes:";
    for (const auto& [name, count] : outcomes)
        std::cout << " " << name << "=" << count;
    std::cout << "\n";
    EXPECT_EQ(violations, 0);
}

} // namespace
} // namespace tavrine
