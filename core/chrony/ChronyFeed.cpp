#include "core/chrony/ChronyFeed.h"

#include "core/system/ChronySocket.h"

#include <cmath>
#include <cstdio>

namespace tavrine {

std::string chronyOffsetText(double seconds, char decimalSeparator) {
    char text[48];
    std::snprintf(text, sizeof text, "%+.6f", seconds);
    std::string result = text;
    if (const auto dot = result.find('.'); dot != std::string::npos) result[dot] = decimalSeparator;
    return result;
}

ChronyFeed::Step ChronyFeed::feed(const RunReport& report, int noAdjustLimitMinutes,
                                  const std::string& socketPath) {
    Step step;
    const ChronySampleResult reading = chronySampleFor(report, noAdjustLimitMinutes);
    // A problem of the same kind as the one logged last is not news: a receiver that stays
    // silent for a day writes one line, not one per run.
    std::string kind;
    if (!reading.sample) {
        step.problem = reading.reason;
        kind = "run " + std::to_string(static_cast<int>(report.outcome)) +
               (report.outcome == RunOutcome::Answered ? " limit" : "");
    } else if (std::string failure = sendChronySample(socketPath, *reading.sample);
               !failure.empty()) {
        step.problem = failure;
        kind = "send " + failure;
    } else {
        step.sent = reading.sample;
    }

    if (step.sent) {
        if (!sentBefore_ || !trouble_.empty()) {
            const std::string offset =
                chronyOffsetText(step.sent->offsetSeconds, log_.DecimalSeparator);
            const std::string missed = std::to_string(missed_) + " missed";
            step.loggedLine = "[Chrony] Feeding " + socketPath +
                              (sentBefore_   ? " again after " + missed
                               : missed_ > 0 ? " after " + missed
                                             : std::string{}) +
                              ": offset " + offset + "s <" + report.clockStatusLine + ">";
        }
        sentBefore_ = true;
        missed_ = 0;
        trouble_.clear();
    } else {
        ++missed_;
        if (kind != trouble_) step.loggedLine = "[Chrony] No sample: " + step.problem;
        trouble_ = kind;
    }
    if (!step.loggedLine.empty()) log_.WriteLog(step.loggedLine);
    return step;
}

} // namespace tavrine
