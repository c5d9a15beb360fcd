/*
 * Keeps time servers supplied with readings until a stop is asked for: it prepares the shared
 * memory if wanted, then queries, feeds, reports and waits in turn. TimeServerFeed and
 * LogWriteWatch live as long as the loop, so what they remember carries over from run to run.
 */
#include "cli/FeedLoop.h"

#include "core/log/LogWriteWatch.h"
#include "core/report/ExitStatus.h"
#include "core/rtl/DateTimeText.h"
#include "core/rtl/Utf8Text.h"
#include "core/sync/RunSchedule.h"
#include "core/system/NtpSharedMemory.h"
#include "core/system/StopRequests.h"

namespace tavrine {

RunReport queryRun(Synchroniser& sync) {
    try {
        return sync.TimeGetSet(RunMode::Query);
    } catch (const EConvertError& e) {
        // Turned into a report so that one unreadable reply does not end the feed. Other
        // exceptions pass through to the caller.
        return conversionFaultReport(e.what());
    }
}

int runFeedLoop(Synchroniser& sync, const FeedLoopSettings& settings, EventLog& log,
                CommandContext& context) {
    // The segment before the first sample, which waits for a second reading: a server started
    // meanwhile must find the feed's, and one that is not the feed's ends the feed at once.
    if (const FeedTargets& targets = settings.targets; targets.ntpShmUnit) {
        const std::string refused = prepareNtpSharedMemory(*targets.ntpShmUnit, targets.ntpShmMode);
        if (!refused.empty()) {
            log.WriteLog("[Ntp] No sample: " + refused);
            context.err << context.programName << ": " << printableText(refused) << "\n";
            return ExitPortFailure;
        }
    }
    // Made before the first query, so that a request arriving during a run is met by the wait
    // after it.
    const std::unique_ptr<StopRequests> stop = catchStopRequests();
    TimeServerFeed feed(log);
    LogWriteWatch logWatch;
    const auto sayLogState = [&] {
        if (const std::string news = logWatch.news(log.writeOutcome()); !news.empty())
            context.err << context.programName << ": " << printableText(news) << "\n" << std::flush;
    };
    const Clock& clock = context.clock;
    std::int64_t nextStart = clock.bootNanoseconds();
    do {
        const TimeServerFeed::Step step =
            feed.feed(queryRun(sync), settings.noAdjustLimit, settings.targets);
        // The two lists go together by index: linesOfSamples[i] picks the stream for
        // loggedLines[i].
        for (std::size_t i = 0; i < step.loggedLines.size(); ++i) {
            std::ostream& stream = step.linesOfSamples[i] ? context.out : context.err;
            stream << context.programName << ": " << printableText(step.loggedLines[i]) << "\n"
                   << std::flush;
        }
        sayLogState();
        // Worked out from the planned start, so a run's own length comes off the wait: a 3 s run
        // at an interval of 16 s leaves 13 s.
        nextStart = nextRunStartNs(nextStart, settings.interval, clock.bootNanoseconds());
    } while (!stop->waitFor(std::chrono::nanoseconds(nextStart - clock.bootNanoseconds())));
    feed.logStopped();
    // Asked once more because logStopped has just used the log.
    sayLogState();
    context.err << context.programName << ": stopped\n" << std::flush;
    return ExitAdjusted;
}

} // namespace tavrine
