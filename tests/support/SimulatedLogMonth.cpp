/*
 * Produces logs by running the synchroniser over and over in virtual time, with one clock carried
 * through all the runs. Each run gets a fresh receiver, state and host, while the log's name and
 * format hold for a day at a time. The counts follow what the log can show, and the clock's drift
 * between runs gives the next run something to correct.
 */
#include "tests/support/SimulatedLogMonth.h"

#include "core/AppState.h"
#include "core/sync/Synchroniser.h"
#include "core/system/TimeZones.h"
#include "tests/support/VirtualReceiver.h"

#include <cstdint>
#include <random>

namespace tavrine::test {

LogMonthCounts writeSimulatedLogMonth(const std::string& logBase, const LogMonthPlan& plan) {
    constexpr std::int64_t NsPerSecond = 1000000000;
    LogMonthCounts counts;
    const SysTime start =
        zoneWallToInstant(decodeDateTimePrecise(plan.start), "local", realTimeNow()).value();
    VirtualClock clock(start, 1000);
    // Negative because the plan counts how far the PC clock is behind: 42.5 becomes an offset of
    // -42.5 seconds.
    clock.setPcOffsetSeconds(-plan.firstOffset);
    std::mt19937 random(plan.seed);
    std::uniform_int_distribution<int> jitterSeconds(-30, 30);

    int day = -1;
    int run = 0;
    std::string logFile;
    bool csv = false;
    RegionalSettings regional = RegionalSettings::japanese();
    while (clock.trueTime() < start + std::chrono::days(plan.days)) {
        // Days are 24-hour spans from the start, so with a start at 00:30 they do not turn at
        // midnight.
        const int today = static_cast<int>(
            std::chrono::floor<std::chrono::days>(clock.trueTime() - start).count());
        if (today != day) { // the program starts again each day
            day = today;
            // Days count from 0, so CSV falls on days 2, 5, 8 and the decimal comma on days 3, 7,
            // 11; day 11 has both.
            csv = day % 3 == 2;
            regional.decimalSeparator = day % 4 == 3 ? ',' : '.';
            logFile = logFileNameFor(logBase, localDateTime(clock.now()), csv);
            ++counts.files;
        }
        ++run;
        sim::ReceiverBehaviour receiver;
        const bool fails = plan.failEvery > 0 && run % plan.failEvery == 0;
        const bool farOff = plan.notAdjustedEvery > 0 && run % plan.notAdjustedEvery == 0;
        receiver.silent = fails;
        if (farOff) receiver.clockOffsetSeconds = 7200;
        VirtualReceiver line(clock, receiver, plan.seed + static_cast<unsigned>(run));
        AppState state(line, clock);
        state.Log.CsvLog = csv;
        state.Log.DecimalSeparator = regional.decimalSeparator;
        state.Log.LogFileName = logFile;
        VirtualHost host(clock);
        Synchroniser sync(state, host, regional);
        const RunOutcome outcome = sync.TimeGetSet().outcome;
        // A CSV log keeps adjustments only: the other runs of its days leave no trace.
        const bool logged = outcome == RunOutcome::Adjusted || !csv;
        counts.runs += logged ? 1 : 0;
        if (outcome == RunOutcome::Adjusted)
            ++counts.adjusted;
        else if (logged && outcome == RunOutcome::LimitReached)
            ++counts.notAdjusted;
        else if (logged)
            ++counts.failed;

        // Until the next run the PC clock runs at its own rate.
        const std::int64_t waitNs =
            (plan.intervalMinutes * 60LL + jitterSeconds(random)) * NsPerSecond;
        // Drift adds to the offset the run left behind: at 40 ppm, a wait of 3600 seconds adds
        // 0.144 seconds.
        const double pcOffset = clock.pcOffsetSeconds();
        clock.advance(waitNs);
        clock.setPcOffsetSeconds(pcOffset + plan.driftPpm * 1e-6 * waitNs / NsPerSecond);
    }
    return counts;
}

} // namespace tavrine::test
