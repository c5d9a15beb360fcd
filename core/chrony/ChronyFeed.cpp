#include "core/chrony/ChronyFeed.h"

#include "core/system/ChronySocket.h"

#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

// As for the two readings of a run that sets the clock: the receiver tells whole seconds, so a
// wrong reading is a second or more off, while a sound one moves by the clocks' drift only.
constexpr double ReadingsAgreeWithinSeconds = 0.5;

} // namespace

std::string chronyOffsetText(double seconds, char decimalSeparator) {
    char text[48];
    std::snprintf(text, sizeof text, "%+.6f", seconds);
    std::string result = text;
    if (const auto dot = result.find('.'); dot != std::string::npos) result[dot] = decimalSeparator;
    return result;
}

// The step without its log line; `kind` names its problem (empty: none worth a line).
ChronyFeed::Step ChronyFeed::check(const RunReport& report, int noAdjustLimitMinutes,
                                   const std::string& socketPath, std::string& kind) {
    Step step;
    const ChronySampleResult reading = chronySampleFor(report, noAdjustLimitMinutes);
    if (!reading.sample) {
        step.problem = reading.reason;
        kind = "run " + std::to_string(static_cast<int>(report.outcome)) +
               (report.outcome == RunOutcome::Answered ? " limit" : "");
        return step;
    }
    const double offset = reading.sample->offsetSeconds;
    const std::optional<double> before = lastOffset_;
    lastOffset_ = offset;
    if (!before) {
        step.held = true;
        step.problem = "a first reading waits for the next one to agree with it";
        return step; // the normal start, no trouble
    }
    if (const double off = offset - *before; std::fabs(off) >= ReadingsAgreeWithinSeconds) {
        step.held = true;
        step.problem = "the reading is " + chronyOffsetText(off, log_.DecimalSeparator) +
                       " s off the one before; waiting for one that agrees";
        kind = "disagree";
        return step;
    }
    if (std::string failure = sendChronySample(socketPath, *reading.sample); !failure.empty()) {
        step.problem = failure;
        step.sendFailed = true;
        kind = "send " + failure;
        return step;
    }
    step.sent = reading.sample;
    return step;
}

ChronyFeed::Step ChronyFeed::feed(const RunReport& report, int noAdjustLimitMinutes,
                                  const std::string& socketPath) {
    std::string kind;
    Step step = check(report, noAdjustLimitMinutes, socketPath, kind);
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
    } else if (!kind.empty()) {
        // A problem of the kind logged last is not news: a receiver that stays silent for a
        // day writes one line, not one per run.
        ++missed_;
        if (kind != trouble_) step.loggedLine = "[Chrony] No sample: " + step.problem;
        trouble_ = kind;
    }
    if (!step.loggedLine.empty()) log_.WriteLog(step.loggedLine);
    return step;
}

} // namespace tavrine
