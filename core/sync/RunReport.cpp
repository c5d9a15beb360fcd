#include "core/sync/RunReport.h"

namespace tavrine {

RunReport conversionFaultReport(const std::string& error) {
    RunReport report;
    report.outcome = RunOutcome::ReceiverFault;
    report.receiverFault = error;
    return report;
}

} // namespace tavrine
