/*
 * Builds the JSON object of a finished run by appending text, member by member, without a JSON
 * library in this code. jsonReport puts the members in a fixed order; texts pass through
 * jsonString, and times, seconds and optional texts through helpers that return a complete JSON
 * value, quotes included or a bare null. An absent value therefore still gets its member, and a
 * reader finds the same names in every report.
 */
#include "cli/JsonReport.h"

#include "cli/Utf8Text.h"
#include "core/rtl/DateTime.h"

#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

// The quotes are part of the result because null must stand without them. Milliseconds are cut,
// not rounded: 999,999,999 ns gives .999, so the field never needs a fourth digit. The text
// carries no zone offset.
std::string jsonTime(const std::optional<DateTime>& t) {
    if (!t) return "null";
    const LocalTime lt = decodeDateTime(*t);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d\"", lt.year,
                  lt.month, lt.day, lt.hour, lt.minute, lt.second, lt.nanosecond / 1000000);
    return buffer;
}

// Microseconds are as fine as a date-time value carries.
std::string jsonSeconds(const std::optional<double>& seconds) {
    // JSON has no form for infinity or NaN; printf would write inf or nan and make the whole
    // object unreadable to a parser.
    if (!seconds || !std::isfinite(*seconds)) return "null";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", *seconds);
    return buffer;
}

std::string jsonOptionalString(const std::optional<std::string>& text) {
    // Only an absent text gives null; one that is present but empty gives "".
    return text ? jsonString(*text) : "null";
}

} // namespace

// Returns the text with its quotes. Escaping works byte by byte, which is enough for UTF-8: each
// byte of a multi-byte character is 0x80 or higher, so it matches no case and is copied as it is.
std::string jsonString(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : validUtf8(text)) {
        // Where char is signed, a byte such as 0xC3 is negative; without the cast it would count
        // as a control character and index hex out of range.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string outcomeName(const CommandResult& result) {
    // A conversion error outranks the outcome, just as it comes first for the error member in
    // jsonReport.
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
    case RunOutcome::SetFailed:
        return "set-failed";
    case RunOutcome::CloseFailed:
        return "close-failed";
    }
    return "unknown";
}

std::string jsonReport(const CommandResult& result) {
    const RunReport& r = result.report;
    // The first reason found wins, in the order conversion, set, receiver, open; a later one never
    // replaces it.
    std::optional<std::string> error = result.conversionError;
    if (!error && !r.setFailure.empty()) error = r.setFailure;
    if (!error && !r.receiverFault.empty()) error = r.receiverFault;
    if (!error && !r.openFailure.empty()) error = r.openFailure;
    std::optional<std::string> clockStatus;
    if (!r.clockStatusLine.empty()) clockStatus = r.clockStatusLine;

    std::string out = "{";
    out += "\"outcome\":" + jsonString(outcomeName(result));
    out += ",\"exitStatus\":" + std::to_string(static_cast<int>(result.exitStatus));
    // The std::string is needed: a literal plus the const char* of the conditional would add two
    // pointers, which does not compile.
    out += std::string(",\"query\":") + (result.query ? "true" : "false");
    out += ",\"port\":" + jsonString(result.port);
    out += ",\"device\":" + jsonString(result.devicePath);
    out += ",\"noAdjustMinutes\":" + std::to_string(result.noAdjustLimit);
    out += ",\"radioTime\":" + jsonTime(r.radioTime);
    out += ",\"pcTime\":" + jsonTime(r.pcTime);
    out += ",\"differenceSeconds\":" + jsonSeconds(result.differenceSeconds());
    out += ",\"adjustmentSeconds\":" + jsonSeconds(r.adjustmentSeconds);
    out += std::string(",\"clockSet\":") + (r.clockWasSet ? "true" : "false");
    out += ",\"status\":" + jsonString(r.statusText);
    out += ",\"clockStatus\":" + jsonOptionalString(clockStatus);
    out += ",\"temperature\":" + jsonOptionalString(r.temperature);
    out += ",\"error\":" + jsonOptionalString(error);
    return out + "}";
}

} // namespace tavrine
