// Saying a log's failed appends once when they begin or change, not at every event, in a
// program that runs on (the service, the command's feed).
#pragma once

#include "core/log/EventLog.h"

#include <string>

namespace tavrine {

class LogWriteWatch {
public:
    // What to say after the appends so far, when it differs from what was said last: the
    // failure (logNotWrittenText) when the latest append failed, "log written again" when the
    // latest was written after a failure; empty when there is nothing new.
    std::string news(const LogWriteOutcome& outcome);

private:
    std::string said_; // the failure said last; empty: none, or written again since
};

} // namespace tavrine
