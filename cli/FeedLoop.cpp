#include "cli/FeedLoop.h"

#include "core/report/ExitStatus.h"
#include "core/rtl/DateTimeText.h"
#include "core/rtl/Utf8Text.h"
#include "core/system/StopRequests.h"

#include <algorithm>

namespace tavrine {

RunReport queryRun(Synchroniser& sync) {
    try {
        return sync.TimeGetSet(RunMode::Query);
    } catch (const EConvertError& e) {
        RunReport report;
        report.outcome = RunOutcome::ReceiverFault;
        report.receiverFault = e.what();
        return report;
    }
}

int runFeedLoop(Synchroniser& sync, const FeedLoopSettings& settings, EventLog& log,
                CommandContext& context) {
    const std::unique_ptr<StopRequests> stop = catchStopRequests();
    TimeServerFeed feed(log);
    const Clock& clock = context.clock;
    const std::int64_t intervalNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(settings.interval).count();
    std::int64_t nextStart = clock.bootNanoseconds();
    do {
        const TimeServerFeed::Step step =
            feed.feed(queryRun(sync), settings.noAdjustLimit, settings.targets);
        for (std::size_t i = 0; i < step.loggedLines.size(); ++i) {
            std::ostream& stream = step.linesOfSamples[i] ? context.out : context.err;
            stream << context.programName << ": " << printableText(step.loggedLines[i]) << "\n"
                   << std::flush;
        }
        // A run longer than the interval is followed by the next at once, not by a burst.
        nextStart = std::max(nextStart + intervalNs, clock.bootNanoseconds());
    } while (!stop->waitFor(std::chrono::nanoseconds(nextStart - clock.bootNanoseconds())));
    feed.logStopped();
    context.err << context.programName << ": stopped\n" << std::flush;
    return ExitAdjusted;
}

} // namespace tavrine
