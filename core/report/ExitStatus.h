// The exit statuses of tavrine-sync that scripts rely on, and the run outcome each stands for.
#pragma once

#include "core/sync/RunReport.h"

namespace tavrine {

enum ExitStatus : int {
    ExitAdjusted = 0,    // the clock was set; with --query: the receiver answered
    ExitNotAdjusted = 1, // the difference reached the no-adjust limit
    ExitNoAnswer = 2,    // the receiver did not answer, is not adjusted, or is faulty; or the clock
                         // jumped while the run waited to set it
    ExitPortFailure = 3, // the port could not be opened (missing or held) or closed
    ExitConversionError = 4, // a reply could not be converted to a date and time
    ExitSetFailure = 5,      // the system refused to set the clock
    ExitBadUsage = 64,       // the command line or a file it names is wrong (sysexits' EX_USAGE)
    // --service: the service's answers (sysexits' EX_UNAVAILABLE, EX_TEMPFAIL, EX_NOPERM).
    ExitServiceUnavailable = 69, // no service answers at the socket
    ExitServiceBusy = 75,        // a run is under way or began less than 10 s ago
    ExitServiceRefused = 77,     // this user may not use the socket or ask for a run
};

constexpr ExitStatus exitStatusFor(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Adjusted:
    case RunOutcome::Answered:
        return ExitAdjusted;
    case RunOutcome::LimitReached:
        return ExitNotAdjusted;
    case RunOutcome::NoAnswer:
    case RunOutcome::ReceiverFault:
    case RunOutcome::Inconsistent:
    case RunOutcome::ClockJumped:
        return ExitNoAnswer;
    case RunOutcome::SetFailed:
        return ExitSetFailure;
    case RunOutcome::Busy:
    case RunOutcome::OpenFailed:
    case RunOutcome::CloseFailed:
        break;
    }
    return ExitPortFailure;
}

} // namespace tavrine
