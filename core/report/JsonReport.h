// The --json form of a run's result: one JSON object on one line, for monitoring.
#pragma once

#include "core/report/CommandResult.h"
#include "core/report/JsonText.h"

#include <string>

namespace tavrine {

// The object, without a line end (see jsonLine). Members, in this order:
//   outcome            "adjusted", "answered", "limit-reached", "no-answer", "receiver-fault",
//                      "inconsistent", "clock-jumped", "open-failed", "close-failed", "busy",
//                      "set-failed" or "conversion-error"
//   exitStatus         the command's exit status
//   query              true for a --query run
//   port, device, noAdjustMinutes   the port as given, where it leads, and the limit
//   radioTime, pcTime  local times "yyyy-mm-ddThh:mm:ss.mmm" of the check (of a query: of the
//                      receiver's placed second, as a set would set it), or null
//   differenceSeconds  radio time minus PC time (positive: the PC clock was behind), or null
//   adjustmentSeconds  how far the clock was moved (positive: forward), or null
//   clockSet           whether the clock was set: true for "adjusted", and for "close-failed"
//                      when the port failed to close after the set
//   status             the status text the window would show ("" when the run wrote none)
//   clockStatus        the receiver's status line, or null
//   temperature        the receiver's temperature text when recorded, or null
//   error              the conversion error's message or the system's reason for refusing to
//                      set the clock, or null
//   receiverKind       "boundary" (answers on its second boundaries) or "prompt" (at once),
//                      once the run placed its seconds; else null
//   precisionSeconds   how far at most the placed second lies from the receiver's, or null
std::string jsonReport(const CommandResult& result);
// The same object as a value (its decimals keep their fixed places when written by jsonLine).
Json jsonReportObject(const CommandResult& result);
// A report read back from JSON (from the service) with its decimals written to six places
// again, as jsonReport writes them.
Json reportWithDecimals(Json run);

// The name of the outcome in the JSON object.
std::string outcomeName(const CommandResult& result);

} // namespace tavrine
