/*
 * Runs the synchroniser once and folds success or a conversion error into one CommandResult; the
 * port's device path is looked up after either ending.
 */
#include "core/report/RunResult.h"

#include "core/rtl/DateTimeText.h"

namespace tavrine {

CommandResult runAndReport(Synchroniser& sync, RunMode mode, const CommandHost& host,
                           const RunContext& run, const PortMap& ports, int noAdjustLimit) {
    CommandResult result;
    result.query = mode == RunMode::Query;
    result.port = host.portNameText();
    result.noAdjustLimit = noAdjustLimit;
    // Only EConvertError becomes a result; other exceptions pass on to the caller.
    try {
        result.report = sync.TimeGetSet(mode);
        result.exitStatus = exitStatusFor(result.report.outcome);
    } catch (const EConvertError& e) {
        result.report = conversionFaultReport(e.what());
        // Set after the assignment above, which replaces the whole report and would discard it.
        result.report.statusText = host.statusText();
        result.conversionError = e.what();
        result.exitStatus = ExitConversionError;
    }
    const std::string& validatedPort = run.RS232.PortName();
    result.devicePath = ports.devicePathFor(validatedPort);
    if (result.devicePath.empty()) result.devicePath = defaultDevicePath(validatedPort);
    return result;
}

} // namespace tavrine
