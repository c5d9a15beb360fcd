/*
 * Turns one reading of the settings into repeatable runs. The constructor ties ports, receiver
 * state, host, synchroniser, logs and feed together; run() then sets the clock, or queries the
 * receiver and hands the report to the feed. The reason a feed stopped and the metrics problem
 * last written to the journal outlive a run in members, so a later run can repeat the one and keep
 * quiet about the other. describe() gives the facts that stay fixed between runs.
 */
#include "service/ServiceRunner.h"

#include "core/UConst.h"
#include "core/history/LogHistory.h"
#include "core/report/JsonReport.h"
#include "core/report/RunResult.h"
#include "core/rtl/Utf8Text.h"
#include "core/system/NtpSharedMemory.h"
#include "core/system/TimeZones.h"

namespace tavrine {

// Only the shared-memory way needs readying: settings that feed nothing, or have no unit set,
// return empty at once.
std::string prepareFeed(const ServiceSettings& settings) {
    const FeedTargets& targets = settings.feed.targets;
    if (!settings.feeds() || !targets.ntpShmUnit) return {};
    return prepareNtpSharedMemory(*targets.ntpShmUnit, targets.ntpShmMode);
}

// Members are initialised in the header's declaration order, not this list's: ports_ must stay
// declared before state_, state_ and host_ before sync_, and feedLog_ before feed_.
ServiceRunner::ServiceRunner(const ServiceSettings& settings, const ServicePlaces& places,
                             Clock& clock, const RegionalSettings& regional, std::ostream& messages,
                             std::function<void()> signOfLife)
    : settings_(settings), places_(places), clock_(clock),
      ports_(runPortsFor(places.configFile, withOwnPortRule(places.privileged, settings))),
      state_(*ports_.opener, clock), host_(settings.port, settings.noAdjustLimit,
                                           settings.receiverZone, settings.timeReplies, messages),
      sync_(state_, host_, regional), feedLog_(clock), feed_(feedLog_), messages_(messages) {
    state_.Log.CsvLog = feedLog_.CsvLog = settings.csvLog;
    state_.Log.RecordTemperature = settings.temperature;
    state_.hardwareClock = places.hardwareClock;
    state_.Log.DecimalSeparator = feedLog_.DecimalSeparator = regional.decimalSeparator;
    // logOutcome() reads the outcome of state_.Log alone, so the second log has to share it for
    // its own failures to show there.
    feedLog_.shareWriteOutcome(state_.Log);
    // Used here before the move on the next line; once moved from, the function's content is
    // unspecified.
    state_.RS232.SetOnWait(signOfLife);
    host_.onWait = std::move(signOfLife);
    if (!settings.metricsFile.empty()) metrics_.emplace(settings.metricsFile);
    if (places.privileged) port_ = portSharing(settings, *ports_.map);
    pointLogAtToday();
}

void ServiceRunner::pointLogAtToday() {
    const std::string today =
        logFileNameFor(places_.logBase, localDateTime(clock_.now()), settings_.csvLog);
    // Named in both modes, because logEvent() writes through this log even when the service sets
    // the clock.
    feedLog_.LogFileName = today;
    // The feed's runs only query, and a line each interval would drown the changes.
    state_.Log.LogFileName = settings_.feeds() ? "" : today;
}

void ServiceRunner::logEvent(const std::string& text) {
    // Days may have passed since the last run, so the event must not go to an old day's file.
    pointLogAtToday();
    feedLog_.WriteLog(text);
}

ServiceRunner::Result ServiceRunner::run() {
    pointLogAtToday();
    Result result;
    const RunMode mode = settings_.feeds() ? RunMode::Query : RunMode::Set;
    result.command = runAndReport(sync_, mode, host_, state_, *ports_.map, settings_.noAdjustLimit);
    if (settings_.feeds()) {
        const TimeServerFeed::Step step =
            feed_.feed(result.command.report, settings_.noAdjustLimit, settings_.feed.targets);
        result.feedLines = step.loggedLines;
        // A run without a sample tried no server: what is known of them stays.
        if (step.sendFailed)
            feedStopped_ = step.failedTag + " " + step.problem;
        else if (step.sent)
            feedStopped_.clear();
        // Taken from the member, not from this step: a run without a sample still reports the
        // failure of an earlier one.
        result.feedStopped = feedStopped_;
        if (metrics_) metrics_->feedState(feedStopped_);
    }
    result.run = jsonReportObject(result.command);
    // One status alone counts as success, for a query run as for a set run.
    result.failed = result.command.exitStatus != ExitAdjusted;
    if (metrics_) {
        // Read after the run and the feed, so that failed log lines of both are counted, and
        // handed over before record() gives the outcome of the write.
        metrics_->logState(logOutcome().failures);
        sayMetricsProblem(
            metrics_->record(result.command, outcomeName(result.command), clock_.now()));
    }
    return result;
}

// An empty problem means the write worked. The results "", "disk full", "disk full", "" give two
// lines: the problem at the second write and "written again" at the fourth. A first success says
// nothing, as metricsProblem_ starts empty.
void ServiceRunner::sayMetricsProblem(std::string problem) {
    // Once when it begins or changes: the journal of a service that runs every minute must not
    // fill with the same line.
    if (problem == metricsProblem_) return;
    messages_ << "tavrined: " << printableText(settings_.metricsFile) << ": "
              << (problem.empty() ? "written again" : printableText(problem)) << "\n"
              << std::flush;
    metricsProblem_ = std::move(problem);
}

Json ServiceRunner::describe() const {
    Json service;
    service["version"] = VersionText;
    const FeedTargets& feed = settings_.feed.targets;
    // The chrony socket wins when an NTP unit is set as well; both still get their own member
    // further down.
    service["mode"] = !feed.chronySocket.empty() ? "chrony" : feed.ntpShmUnit ? "ntp" : "set";
    service["online"] = true;
    service["intervalSeconds"] = static_cast<long long>(settings_.interval().count());
    service["port"] = settings_.port;
    std::string device = ports_.map->devicePathFor(settings_.port);
    service["device"] = device.empty() ? defaultDevicePath(settings_.port) : device;
    service["noAdjustMinutes"] = settings_.noAdjustLimit;
    service["receiverZone"] = settings_.receiverZone;
    service["temperature"] = settings_.temperature;
    service["csvLog"] = settings_.csvLog;
    service["logFolder"] = logFolderOf(places_.logBase);
    if (places_.privileged) service["portOpenTo"] = jsonOrNull(port_.openTo);
    if (!feed.chronySocket.empty()) service["chronySocket"] = feed.chronySocket;
    // Asks whether a unit is set, not for its value, so unit 0 is reported too.
    if (feed.ntpShmUnit) service["ntpShmUnit"] = *feed.ntpShmUnit;
    return service;
}

} // namespace tavrine
