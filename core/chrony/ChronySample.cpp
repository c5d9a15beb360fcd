#include "core/chrony/ChronySample.h"

#include "core/rtl/DateTime.h"
#include "core/sync/AdjustDecision.h"
#include "core/system/Clock.h"

namespace tavrine {
namespace {

std::string whyNoReading(const RunReport& report) {
    switch (report.outcome) {
    case RunOutcome::Busy:
        return "the port is held by another run";
    case RunOutcome::OpenFailed:
        return "the port could not be opened (" + report.openFailure + ")";
    case RunOutcome::CloseFailed:
        return "the port could not be closed";
    case RunOutcome::NoAnswer:
    case RunOutcome::ReceiverFault:
    case RunOutcome::Inconsistent:
        return report.receiverFault.empty() ? "the receiver gave no usable reading"
                                            : report.receiverFault;
    case RunOutcome::Answered:
        return "the run gave no reading";
    case RunOutcome::Adjusted:
    case RunOutcome::LimitReached:
    case RunOutcome::SetFailed:
        break;
    }
    return "the run was not a query";
}

} // namespace

ChronySampleResult chronySampleFor(const RunReport& report, int noAdjustLimitMinutes) {
    if (report.outcome != RunOutcome::Answered || !report.radioTime || !report.pcTime)
        return {std::nullopt, whyNoReading(report)};
    const DateTime radio = *report.radioTime;
    const DateTime pc = *report.pcTime;
    if (!mayAdjust(differenceMinutes(radio, pc), noAdjustLimitMinutes))
        return {std::nullopt, "the difference reached the no-adjust limit of " +
                                  std::to_string(noAdjustLimitMinutes) + " minutes"};
    // Both are local times; their difference in days first keeps the microseconds that the
    // days since 1899 would lose in seconds.
    const double offset = (radio.days - pc.days) * 86400.0;
    // The hour that the return to standard time repeats is the one nearer the machine's clock.
    const std::int64_t pcUnixNs =
        localTimeToUnixNs(decodeDateTimePrecise(pc), unixNanosecondsNow());
    if (pcUnixNs < 0) return {std::nullopt, "the PC clock's time cannot be given to chrony"};
    return {ChronySample{pcUnixNs, offset}, {}};
}

} // namespace tavrine
