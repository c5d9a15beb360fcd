/*
 * Writes logs through the program's own EventLog and run texts, with a clock that is moved by hand
 * from run to run instead of waiting. For each run the loop chooses the day's file and format,
 * then whether the run fails, finds the receiver far off or adjusts the clock, and writes the
 * record for it. The random numbers have a fixed seed, so they repeat from call to call. The
 * counts returned describe what the files show, which is less than what was simulated when some
 * days are CSV.
 */
#include "tests/support/GeneratedLogs.h"

#include "core/log/EventLog.h"
#include "core/rtl/DateTimeText.h"
#include "core/sync/RunTexts.h"
#include "core/system/TimeZones.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace tavrine::test {
namespace {

// The time the log stamps its records with, moved by the writer.
class StampClock final : public Clock {
public:
    // The tick and boot figures stay at zero; only now() moves.
    std::uint32_t tickCount() const override { return 0; }
    std::int64_t bootNanoseconds() const override { return 0; }
    std::int64_t sleptNanoseconds() const override { return 0; }
    SysTime now() const override { return now_; }
    std::string set(const std::function<SysTime()>&) override { return "a log's clock"; }

    SysTime now_;
};

std::string decimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", seconds);
    return text;
}

} // namespace

GeneratedLogCounts writeGeneratedLogs(const std::string& logBase, const GeneratedLogPlan& plan) {
    GeneratedLogCounts counts;
    StampClock clock;
    // The start is local wall time and is turned into an instant once; value() throws if that
    // fails. From there the runs are stepped in instants, and local time is worked out anew for
    // each.
    clock.now_ =
        zoneWallToInstant(decodeDateTimePrecise(plan.start), "local", realTimeNow()).value();
    // The end itself is left out. The default plan gives 30 × 86400 / 600 = 4320 runs.
    const SysTime end = clock.now_ + std::chrono::days(plan.days);
    std::mt19937 random(20210101);
    std::uniform_real_distribution<double> jitter(-0.002, 0.002);
    EventLog log(clock);
    std::vector<std::string> files;
    double sinceAdjusted = 0; // seconds the PC clock ran on its own
    for (int run = 1; clock.now_ < end; ++run) {
        const DateTime local = localDateTime(clock.now_);
        const int day = static_cast<int>(std::trunc(local.days) - std::trunc(plan.start.days));
        // Days count from 0, so with csvEvery 7 the CSV days are 6, 13, 20 and so on. This is set
        // before the file name is made, which depends on it.
        log.CsvLog = plan.csvEvery > 0 && day % plan.csvEvery == plan.csvEvery - 1;
        const std::string file = logFileNameFor(logBase, local, log.CsvLog);
        if (file != log.LogFileName) {
            log.LogFileName = file;
            files.push_back(file);
        }
        const bool fails = plan.failEvery > 0 && run % plan.failEvery == 0;
        // A run due for both, such as run 2231 (23 × 97) by default, counts as failed.
        const bool farOff = !fails && plan.notAdjustedEvery > 0 && run % plan.notAdjustedEvery == 0;
        // Grows on runs that do not adjust as well, so the next adjustment makes up for the whole
        // gap. At 40 ppm and 600 s the clock gains 0.024 s a run: the usual correction is about
        // -0.024, and about -0.048 after one failed run, each with up to 2 ms of jitter.
        sinceAdjusted += plan.intervalSeconds;
        if (fails) {
            log.WriteLog(runtext::communicationErrorLog());
        } else if (farOff) {
            // 2.0 / 24 of a day puts the receiver two hours ahead of the PC's local time.
            log.WriteLog(runtext::dontAdjustLog(logTimeStamp(DateTime{local.days + 2.0 / 24})));
        } else {
            const double adjustment = run == 1
                                          ? plan.firstOffset
                                          : -plan.driftPpm * 1e-6 * sinceAdjusted + jitter(random);
            log.WriteLog(runtext::adjustedLog(decimal(adjustment), "JJY adjusted"));
            sinceAdjusted = 0;
            // Needs no check of the format, since adjustments are kept in both; `runs` is
            // therefore the sum of the three outcomes.
            ++counts.adjusted;
        }
        // A CSV log keeps adjustments only.
        const bool logged = !log.CsvLog || !(fails || farOff);
        counts.runs += logged ? 1 : 0;
        counts.failed += logged && fails ? 1 : 0;
        counts.notAdjusted += logged && farOff ? 1 : 0;
        clock.now_ += std::chrono::seconds(plan.intervalSeconds);
    }
    counts.files = static_cast<int>(files.size());
    std::error_code ec;
    for (const std::string& file : files)
        counts.bytes += static_cast<long long>(std::filesystem::file_size(file, ec));
    return counts;
}

} // namespace tavrine::test
