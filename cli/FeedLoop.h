// tavrine-sync --chrony-socket / --ntp-shm: query runs one interval apart, each reading handed
// to the time servers, until a request to stop.
#pragma once

#include "cli/SyncCommand.h"
#include "core/feed/TimeServerFeed.h"
#include "core/log/EventLog.h"
#include "core/sync/CommandHost.h"
#include "core/sync/Synchroniser.h"

#include <chrono>

namespace tavrine {

struct FeedLoopSettings {
    FeedTargets targets;
    std::chrono::seconds interval{16}; // from the start of one run to the start of the next
    int noAdjustLimit = 0;             // minutes; 0: no limit
};

// Runs `sync` (which must only query) every interval and feeds the servers; the changes go to
// `log` and to the context's output (samples again) or error stream (problems). Returns the
// exit status once SIGTERM, SIGINT or SIGHUP arrives, after the run in progress has finished;
// ExitPortFailure at once when the NTP shared-memory segment is not one the feed may write into.
int runFeedLoop(Synchroniser& sync, const FeedLoopSettings& settings, EventLog& log,
                CommandContext& context);

// One query run; one that a conversion error ended gives no reading, for the same reason as a
// faulty one.
RunReport queryRun(Synchroniser& sync);

} // namespace tavrine
