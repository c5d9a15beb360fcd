/*
 * Makes up the logs by arithmetic on the run number, with no random source, so the same plan and
 * first day give the same files. Each day's runs are gathered into one text and written at the
 * day's end. The drift counter carries on across midnight, so a day's first adjustment also covers
 * time from the day before.
 */
#include "bench/HistoryLogs.h"

#include "core/log/EventLog.h"
#include "core/log/LogFormat.h"
#include "core/rtl/CurrToStr.h"
#include "core/rtl/DateTimeText.h"
#include "core/sync/RunTexts.h"
#include "core/system/AnsiText.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace tavrine::bench {

HistoryLogs writeHistoryLogs(const std::string& logBase, DateTime firstDay,
                             const HistoryLogPlan& plan) {
    const RegionalSettings regional = RegionalSettings::japanese();
    // The interval must be 1 to 1440 minutes: 0 divides by zero, and a longer one gives no runs
    // and empty files.
    const int runsADay = 24 * 60 / plan.intervalMinutes;
    const double interval = plan.intervalMinutes * 60.0;
    HistoryLogs logs;
    double sinceAdjusted = 0; // seconds the PC clock has drifted since it was last set
    for (int day = 0; day < plan.days; ++day) {
        const DateTime date{std::floor(firstDay.days) + day};
        std::string text;
        for (int k = 0; k < runsADay; ++k) {
            const int run = day * runsADay + k + 1;
            // A few seconds late each time, as a timer that waits for the port is.
            const double second = k * plan.intervalMinutes * 60.0 + 3 + (run * 7) % 29;
            const DateTime at{date.days + second * OneSecond};
            std::string event;
            // Counted before the case is chosen and cleared only by an adjustment, so drift builds
            // up over missed runs: at 40 ppm every 10 minutes a run logs about 0.024 s, the one
            // after a failure about 0.048 s.
            sinceAdjusted += interval;
            if (plan.failEvery > 0 && run % plan.failEvery == 0) {
                event = runtext::communicationErrorLog();
            } else if (plan.notAdjustedEvery > 0 && run % plan.notAdjustedEvery == 0) {
                event = runtext::dontAdjustLog(
                    RadioTimeText(DateTime{at.days + 7200 * OneSecond}, regional));
            } else {
                // Steps of 0.4 ms from -5 to 5, so at most 2 ms either way.
                const double jitter = ((run * 37) % 11 - 5) * 0.0004;
                const double seconds =
                    run == 1 ? plan.firstOffset : sinceAdjusted * plan.driftPpm * 1e-6 + jitter;
                event = runtext::adjustedLog(CurrToStr(seconds, regional),
                                             runtext::loggedStatusLine("JJY adjusted", false));
                sinceAdjusted = 0;
            }
            text += toAnsi(logTextLine(logTimeStamp(at), event)) + "\r\n";
            ++logs.runs;
        }
        std::ofstream file(logFileNameFor(logBase, date, false), std::ios::binary);
        file << text;
        if (!file.flush()) throw std::runtime_error("cannot write the logs at " + logBase);
        logs.bytes += text.size();
        ++logs.files;
    }
    return logs;
}

} // namespace tavrine::bench
