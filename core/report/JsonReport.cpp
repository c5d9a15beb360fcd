/*
 * Turns a finished run's result into the JSON object that reports it, and that object into a line.
 * Times become local text and values the run never learned become null, so the same members are
 * present whatever the outcome. Seconds are held as fixed-place decimals, a form that only
 * jsonLine writes properly; a report that has been through JSON has plain numbers there and gets
 * the form back from reportWithDecimals.
 */
#include "core/report/JsonReport.h"

#include "core/report/JsonText.h"
#include "core/system/TimeZones.h"

namespace tavrine {

std::string outcomeName(const CommandResult& result) {
    // Tested before the outcome, because a conversion error leaves the report empty but for its
    // status text and its outcome then tells nothing.
    if (result.conversionError) return "conversion-error";
    switch (result.report.outcome) {
    case RunOutcome::Adjusted:
        return "adjusted";
    case RunOutcome::Answered:
        return "answered";
    case RunOutcome::LimitReached:
        return "limit-reached";
    case RunOutcome::Busy:
        return "busy";
    case RunOutcome::OpenFailed:
        return "open-failed";
    case RunOutcome::NoAnswer:
        return "no-answer";
    case RunOutcome::ReceiverFault:
        return "receiver-fault";
    case RunOutcome::Inconsistent:
        return "inconsistent";
    case RunOutcome::ClockJumped:
        return "clock-jumped";
    case RunOutcome::SetFailed:
        return "set-failed";
    case RunOutcome::CloseFailed:
        return "close-failed";
    }
    return "unknown";
}

Json jsonReportObject(const CommandResult& result) {
    const RunReport& r = result.report;
    // One member carries whichever reason there is; the first found wins, in the order conversion
    // error, refused set, receiver fault, failed opening.
    std::optional<std::string> error = result.conversionError;
    if (!error && !r.setFailure.empty()) error = r.setFailure;
    if (!error && !r.receiverFault.empty()) error = r.receiverFault;
    if (!error && !r.openFailure.empty()) error = r.openFailure;
    std::optional<std::string> clockStatus;
    if (!r.clockStatusLine.empty()) clockStatus = r.clockStatusLine;

    Json report;
    report["outcome"] = outcomeName(result);
    report["exitStatus"] = static_cast<int>(result.exitStatus);
    report["query"] = result.query;
    report["port"] = result.port;
    report["device"] = result.devicePath;
    report["line"] = r.linePath.empty() ? Json(nullptr) : Json(r.linePath);
    report["noAdjustMinutes"] = result.noAdjustLimit;
    report["radioTime"] = r.radioTime ? jsonTime(localDateTime(*r.radioTime)) : Json(nullptr);
    report["pcTime"] = r.pcTime ? jsonTime(localDateTime(*r.pcTime)) : Json(nullptr);
    // Microseconds are as fine as a date-time value carries.
    report["differenceSeconds"] = jsonDecimal(result.differenceSeconds(), 6);
    report["adjustmentSeconds"] = jsonDecimal(r.adjustmentSeconds, 6);
    report["clockSet"] = r.clockWasSet;
    report["status"] = r.statusText;
    report["clockStatus"] = jsonOrNull(clockStatus);
    report["temperature"] = jsonOrNull(r.temperature);
    report["error"] = jsonOrNull(error);
    report["receiverKind"] =
        r.receiverKind ? Json(receiverKindName(*r.receiverKind)) : Json(nullptr);
    report["precisionSeconds"] = jsonDecimal(precisionSeconds(r), 6);
    return report;
}

// The object must go through jsonLine: its decimals are binary values, which the library's own
// dump would not write as numbers.
std::string jsonReport(const CommandResult& result) {
    return jsonLine(jsonReportObject(result));
}

Json reportWithDecimals(Json run) {
    // These are the members jsonReportObject fills with jsonDecimal; another one added there
    // belongs in this list too.
    for (const char* member : {"differenceSeconds", "adjustmentSeconds", "precisionSeconds"}) {
        const auto found = run.find(member);
        // A number 2.5 becomes 2.500000; null, a missing member or a decimal already in its fixed
        // form is left as it is.
        if (found != run.end() && found->is_number()) *found = jsonDecimal(found->get<double>(), 6);
    }
    return run;
}

} // namespace tavrine
