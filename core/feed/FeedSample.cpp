/*
 * Turns the report of a finished query run into a sample or a reason in words. The checks go from
 * the run's outcome through the difference limit to the range of the PC clock's time, and the
 * first that fails gives the reason.
 */
#include "core/feed/FeedSample.h"

#include "core/sync/AdjustDecision.h"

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
    case RunOutcome::ClockJumped:
        return report.receiverFault.empty() ? "the receiver gave no usable reading"
                                            : report.receiverFault;
    // Reached when an answered run lacks one of its two times, since with both the caller doesn't
    // ask.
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

FeedSampleResult feedSampleFor(const RunReport& report, int noAdjustLimitMinutes) {
    if (report.outcome != RunOutcome::Answered || !report.radioTime || !report.pcTime)
        return {std::nullopt, whyNoReading(report)};
    const SysTime radio = *report.radioTime;
    const SysTime pc = *report.pcTime;
    if (!mayAdjust(differenceMinutes(radio, pc), noAdjustLimitMinutes))
        return {std::nullopt, "the difference reached the no-adjust limit of " +
                                  std::to_string(noAdjustLimitMinutes) + " minutes"};
    // A PC clock set before 1970 gives negative nanoseconds and is refused here.
    if (toUnixNs(pc) < 0)
        return {std::nullopt, "the PC clock's time cannot be given to a time server"};
    // The PC time goes first, so the offset is positive when the receiver is ahead. A hold or
    // uncertainty the run did not report goes on as 0.
    return {FeedSample{toUnixNs(pc), secondsBetween(pc, radio), report.firstByteHeldNs.value_or(0),
                       report.uncertaintyNs.value_or(0)},
            {}};
}

} // namespace tavrine
