/*
 * Small helpers around RunReport that name the receiver kind, turn the placement's uncertainty
 * into seconds and build the report for a failed conversion.
 */
#include "core/sync/RunReport.h"

namespace tavrine {

const char* receiverKindName(ReceiverKind kind) {
    return kind == ReceiverKind::Boundary ? "boundary" : "prompt";
}

std::optional<double> precisionSeconds(const RunReport& report) {
    if (!report.uncertaintyNs) return std::nullopt;
    return static_cast<double>(*report.uncertaintyNs) / 1e9;
}

// The outcome must be set here, since a fresh report says Busy.
RunReport conversionFaultReport(const std::string& error) {
    RunReport report;
    report.outcome = RunOutcome::ReceiverFault;
    report.receiverFault = error;
    return report;
}

} // namespace tavrine
