// tavrine-sync --chrony-socket: query runs one interval apart, each reading handed to chrony,
// until a request to stop.
#pragma once

#include "cli/CommandHost.h"
#include "cli/SyncCommand.h"
#include "core/log/EventLog.h"
#include "core/sync/Synchroniser.h"

#include <chrono>
#include <string>

namespace tavrine {

struct ChronyFeedSettings {
    std::string socketPath;
    std::chrono::seconds interval{16}; // from the start of one run to the start of the next
    int noAdjustLimit = 0;             // minutes; 0: no limit
};

// Runs `sync` (which must only query) every interval and feeds chrony; the changes go to `log`
// and to the context's output (samples again) or error stream (problems). Returns the exit
// status once SIGTERM, SIGINT or SIGHUP arrives, after the run in progress has finished.
int runChronyFeedLoop(Synchroniser& sync, const ChronyFeedSettings& settings, EventLog& log,
                      CommandContext& context);

} // namespace tavrine
