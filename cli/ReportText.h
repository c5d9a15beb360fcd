// The text form of a run's result: what goes to standard output and to standard error.
#pragma once

#include "core/report/CommandResult.h"
#include "core/rtl/RegionalSettings.h"

#include <string>

namespace tavrine {

struct ReportText {
    std::string out; // the result: the status text, or the query's three lines
    std::string err; // a failed run's status text and the command's own error lines
};

// Every line ends in "\n"; receiver bytes are made printable. Times and numbers are written in
// the user's regional forms, as the window writes them.
// - adjusted, limit reached: the status text on `out`
// - query answered: "Radio clock: <time>", "PC clock:    <time with milliseconds>" and
//   "Difference:  <seconds>s (<which clock is behind>)" on `out`
// - every failure: the status text (when the run wrote one) on `err`, then
//   "<program>: " and what went wrong, where the status text does not tell it all
// `err` is filled the same way with --json, whose object replaces `out`.
ReportText reportText(const CommandResult& result, const RegionalSettings& regional,
                      const std::string& programName);

} // namespace tavrine
