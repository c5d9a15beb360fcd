#include "cli/ChronyFeedLoop.h"

#include "cli/ExitStatus.h"
#include "cli/Utf8Text.h"
#include "core/chrony/ChronyFeed.h"
#include "core/rtl/DateTimeText.h"
#include "core/system/StopRequests.h"

#include <algorithm>

namespace tavrine {
namespace {

// A run that a conversion error ended gives no reading, for the same reason as a faulty one.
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

} // namespace

int runChronyFeedLoop(Synchroniser& sync, const ChronyFeedSettings& settings, EventLog& log,
                      CommandContext& context) {
    const std::unique_ptr<StopRequests> stop = catchStopRequests();
    ChronyFeed feed(log);
    const Clock& clock = context.clock;
    const std::int64_t intervalNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(settings.interval).count();
    std::int64_t nextStart = clock.bootNanoseconds();
    do {
        const ChronyFeed::Step step =
            feed.feed(queryRun(sync), settings.noAdjustLimit, settings.socketPath);
        if (!step.loggedLine.empty()) {
            std::ostream& stream = step.sent ? context.out : context.err;
            stream << context.programName << ": " << printableText(step.loggedLine) << "\n"
                   << std::flush;
        }
        // A run longer than the interval is followed by the next at once, not by a burst.
        nextStart = std::max(nextStart + intervalNs, clock.bootNanoseconds());
    } while (!stop->waitFor(std::chrono::nanoseconds(nextStart - clock.bootNanoseconds())));
    log.WriteLog("[Chrony] Stopped");
    context.err << context.programName << ": stopped\n" << std::flush;
    return ExitAdjusted;
}

} // namespace tavrine
