/*
 * Turns a finished run into the two texts the command prints, one for each output stream.
 * reportText deals with a conversion error first and otherwise chooses the lines by the run's
 * outcome, leaving the longer forms to queryLines and closeFailure. Every piece passes through
 * line, which makes it printable and ends it, so the pieces can simply be joined. A hint from the
 * run comes last, whatever the outcome was.
 */
#include "cli/ReportText.h"

#include "core/rtl/CurrToStr.h"
#include "core/rtl/DateTimeText.h"
#include "core/rtl/Utf8Text.h"
#include "core/system/SystemWords.h"
#include "core/system/TimeZones.h"

#include <cstdio>

namespace tavrine {
namespace {

std::string line(const std::string& text) {
    // The line end is added after printableText has run, so it is not among the characters that
    // function may replace.
    return printableText(text) + "\n";
}

std::string withMilliseconds(DateTime t, const RegionalSettings& regional) {
    char fraction[8];
    // Cut, not rounded, so the value stays within 000 to 999 and the seconds printed before it
    // remain right: 999,999,999 ns gives 999.
    std::snprintf(fraction, sizeof fraction, "%03d", decodeDateTime(t).nanosecond / 1000000);
    return RadioTimeText(t, regional) + regional.decimalSeparator + fraction;
}

// How the receiver answers and how well its second was placed, once it was.
std::string receiverLine(const RunReport& r) {
    // Both values are needed for the sentence. The empty result goes round line, so queryLines
    // gains no blank line.
    if (!r.receiverKind || !r.uncertaintyNs) return {};
    char within[32];
    // Nanoseconds to milliseconds with one decimal: 12,340,000 gives "12.3".
    std::snprintf(within, sizeof within, "%.1f", static_cast<double>(*r.uncertaintyNs) / 1e6);
    return line(std::string("Receiver:    ") +
                (*r.receiverKind == ReceiverKind::Boundary ? "answers on its second boundaries"
                                                           : "answers at once (prompt)") +
                "; its second placed within " + within + " ms");
}

std::string queryLines(const CommandResult& result, const RegionalSettings& regional) {
    const RunReport& r = result.report;
    const double difference = result.differenceSeconds().value_or(0.0);
    // The words follow the rounded difference, not the raw one: 0.00004 s rounds to 0
    // ten-thousandths and reads as agreement. A positive difference means that the PC clock is
    // behind.
    const long long tenThousandths = roundToCurrency(difference);
    const char* which = tenThousandths > 0   ? "the PC clock is behind"
                        : tenThousandths < 0 ? "the PC clock is ahead"
                                             : "the clocks agree";
    // Stands in for a time the run did not record, so that the lines can be written without a
    // further case.
    const SysTime never{};
    return line("Radio clock: " +
                RadioTimeText(localDateTime(r.radioTime.value_or(never)), regional)) +
           line("PC clock:    " +
                withMilliseconds(localDateTime(r.pcTime.value_or(never)), regional)) +
           line("Difference:  " + CurrToStr(difference, regional) + "s (" + which + ")") +
           receiverLine(r) + line("Line:        " + r.linePath);
}

// The close comes last: a set before it happened all the same, and both are told.
std::string closeFailure(const CommandResult& result, const RegionalSettings& regional) {
    const RunReport& r = result.report;
    const std::string port = "the port " + result.port + " could not be closed";
    // Whether the clock was set decides the wording: a user who reads only about the port must not
    // conclude that the time is unchanged, or the reverse.
    if (!r.clockWasSet) return port + "; the clock was left alone";
    return "the clock was set (" + CurrToStr(r.adjustmentSeconds.value_or(0), regional) +
           "s), but " + port;
}

} // namespace

ReportText reportText(const CommandResult& result, const RegionalSettings& regional,
                      const std::string& programName) {
    ReportText text;
    const RunReport& r = result.report;
    const std::string prefix = programName + ": ";
    if (result.conversionError) {
        // The status text is optional here and an empty one would print a blank line. The return
        // below skips the outcome and the hint.
        if (!r.statusText.empty()) text.err += line(r.statusText);
        text.err += line(prefix + *result.conversionError);
        return text;
    }
    switch (r.outcome) {
    case RunOutcome::Adjusted:
        text.out = line(r.statusText);
        break;
    case RunOutcome::Answered:
        text.out = queryLines(result, regional);
        break;
    case RunOutcome::SetFailed:
        text.err = line(r.statusText) + line(prefix + "the system refused to set the clock (" +
                                             result.report.setFailure + "); setting it needs " +
                                             systemWords().clockRight);
        break;
    case RunOutcome::Busy:
        // The one failure in this switch that prints no status text; the command's own line says
        // it all.
        text.err = line(prefix + "the port " + result.port + " is already open");
        break;
    case RunOutcome::OpenFailed:
        text.err = line(r.statusText) + line(prefix + "cannot open the port " + result.port + " (" +
                                             r.openFailure + ")");
        break;
    case RunOutcome::ReceiverFault:
    case RunOutcome::Inconsistent:
        text.err = line(r.statusText) + line(prefix + "the receiver is faulty: " + r.receiverFault +
                                             "; the clock was left alone");
        break;
    case RunOutcome::ClockJumped:
        // The reason comes from receiverFault here too, but without the words that blame the
        // receiver, since this outcome is about the clock.
        text.err =
            line(r.statusText) + line(prefix + r.receiverFault + "; the clock was left alone");
        break;
    case RunOutcome::CloseFailed:
        text.err = line(r.statusText) + line(prefix + closeFailure(result, regional));
        break;
    // A run that left the clock alone says so where cron and systemd look for trouble.
    case RunOutcome::LimitReached:
    case RunOutcome::NoAnswer:
        text.err = line(r.statusText);
        break;
    }
    // Appended, so it follows any failure lines. After a good run it is the only text in err, and
    // out holds just the result.
    if (!r.hint.empty()) text.err += line(prefix + r.hint);
    return text;
}

} // namespace tavrine
