/*
 * Drives the service's runs from one thread. run() loops over waitUntil, which turns the schedule,
 * the controls and the clients' requests into one Wake, and then stops, reloads or runs once. A
 * run's result goes to the journal, to the ServiceState shared with the clients' side and to the
 * service manager. The schedule is kept in boot clock time, so that setting the wall clock does
 * not shift it. Settings change only in reload, between two runs.
 */
#include "service/ServiceLoop.h"

#include "core/report/JsonText.h"
#include "core/rtl/Utf8Text.h"
#include "core/sync/RunSchedule.h"
#include "core/system/TimeZones.h"
#include "service/JournalLines.h"
#include "service/PortSharing.h"

#include <algorithm>

namespace tavrine {

// Members are initialized in the order the class declares them. runner_ stands after the settings,
// places, clock, messages and regional settings because makeRunner passes them on.
ServiceLoop::ServiceLoop(const ServiceSettings& settings, const ServicePlaces& places, Clock& clock,
                         ServiceState& state, ServiceControls& controls,
                         ServiceManagerLink& manager, std::ostream& messages)
    : settings_(settings), places_(places), clock_(clock), state_(state), controls_(controls),
      manager_(manager), messages_(messages), regional_(readPlatformRegionalSettings()),
      runner_(makeRunner()) {
    describe();
}

std::unique_ptr<ServiceRunner> ServiceLoop::makeRunner() {
    // The callback lets the runner reach the manager while a run holds this thread and waitUntil
    // cannot. It captures this, so the runner must not outlive the loop.
    return std::make_unique<ServiceRunner>(
        settings_, places_, clock_, regional_, messages_,
        [this] { manager_.keepAlive(clock_.bootNanoseconds()); });
}

void ServiceLoop::describe() {
    state_.describe(runner_->describe());
    // An empty text means a feed that goes, none a service that does not feed.
    state_.feedState(settings_.feeds() ? std::optional<std::string>("") : std::nullopt);
}

std::string ServiceLoop::runningStatus() const {
    if (settings_.feeds())
        return "feeding " + feedTargetsText(settings_.feed.targets) + " from " + settings_.port +
               " every " + std::to_string(settings_.feed.interval.count()) + " s";
    return "setting the clock from " + settings_.port + " every " +
           std::to_string(settings_.intervalMinutes) + " min";
}

void ServiceLoop::sayLogState() {
    const LogWriteOutcome& outcome = runner_->logOutcome();
    if (const std::string news = logWatch_.news(outcome); !news.empty())
        messages_ << "tavrined: " << printableText(news) << "\n" << std::flush;
    state_.logState(outcome.problem());
}

int ServiceLoop::run() {
    runner_->logEvent("[Service] Started");
    sayWhoElseMayOpenThePort();
    sayLogState();
    manager_.ready(runningStatus());
    // The first run is due at once.
    std::int64_t nextStartNs = clock_.bootNanoseconds();
    for (;;) {
        const std::int64_t untilNext = nextStartNs - clock_.bootNanoseconds();
        // An overdue start is shown as now: -2 s is raised to 0, while 90'000'000'000 ns gives a
        // time 90 s ahead.
        state_.planNextRun(jsonTime(localDateTime(plusSeconds(
                                        clock_.now(), std::max<std::int64_t>(untilNext, 0) / 1e9)))
                               .get<std::string>());
        const Wake wake = waitUntil(nextStartNs);
        if (wake == Wake::Stop) break;
        // nextStartNs stays as it was, so a new interval counts only from the next due run on.
        if (wake == Wake::Reload) {
            reload();
            continue;
        }
        runOnce();
        // A run a client asked for leaves the schedule as it was.
        if (wake == Wake::Due)
            nextStartNs =
                nextRunStartNs(nextStartNs, settings_.interval(), clock_.bootNanoseconds());
    }
    manager_.stopping();
    runner_->logEvent("[Service] Stopped");
    sayLogState();
    messages_ << "tavrined: stopped\n" << std::flush;
    return 0;
}

ServiceLoop::Wake ServiceLoop::waitUntil(std::int64_t nextStartNs) {
    for (;;) {
        manager_.keepAlive(clock_.bootNanoseconds());
        // One control is taken each time round, before requests and the schedule are looked at, so
        // a pending stop wins over a run that is due. After RunSoon the same pass goes on to
        // takeRunRequest, which picks the run up if it was granted.
        switch (controls_.take()) {
        case ServiceControl::Stop:
            return Wake::Stop;
        case ServiceControl::Reload:
            return Wake::Reload;
        case ServiceControl::RunSoon:
            // Within the clients' limit: a machine that wakes again and again runs no more
            // often than a client may ask. No client waits for this run's answer.
            state_.askForRun(0, clock_.bootNanoseconds());
            break;
        case ServiceControl::None:
            break;
        }
        if (state_.takeRunRequest()) return Wake::Asked;
        const std::int64_t now = clock_.bootNanoseconds();
        if (now >= nextStartNs) return Wake::Due;
        // Sleeps until the run or the manager's next sign of life, whichever is nearer: with 5 s
        // and 2 s left it wakes after 2 s, and the loop's first line reports. A negative pet sets
        // no bound. 1'500'000 ns becomes 2 ms, and the cap of 60'000 ms is applied before the
        // cast, so a long interval cannot overflow the int.
        std::int64_t waitNs = nextStartNs - now;
        if (const std::int64_t pet = manager_.keepAliveDueInNs(now); pet >= 0)
            waitNs = std::min(waitNs, pet);
        // Rounded up, so that a wake-up never comes just before the moment and spins.
        waitForAny(
            {controls_.waitable(), state_.runWake.waitable()},
            static_cast<int>(std::min<std::int64_t>((waitNs + 999'999) / 1'000'000, 60'000)));
    }
}

void ServiceLoop::runOnce() {
    state_.runStarted(clock_.bootNanoseconds());
    manager_.keepAlive(clock_.bootNanoseconds());
    const ServiceRunner::Result result = runner_->run();
    sayLogState();
    state_.runFinished(result.run, result.failed);
    for (const std::string& line : result.feedLines)
        messages_ << "tavrined: " << printableText(line) << "\n" << std::flush;
    // A feeding service has its feedLines above instead of a status text for each run.
    if (!settings_.feeds()) {
        if (result.failed) messages_ << errorLine;
        messages_ << "tavrined: " << printableText(result.command.report.statusText) << "\n"
                  << std::flush;
    }
    if (settings_.feeds()) state_.feedState(result.feedStopped);
    const std::string status =
        runningStatus() + "; last: " + result.run["outcome"].get<std::string>();
    // Said first: a feed that stopped must not read as one that goes.
    manager_.status(result.feedStopped.empty()
                        ? status
                        : "stopped feeding: " + printableText(result.feedStopped) + "; " + status);
}

void ServiceLoop::sayWhoElseMayOpenThePort() {
    const std::string& notice = runner_->portNotice();
    if (notice.empty()) return;
    runner_->logEvent("[Service] " + notice);
    messages_ << "tavrined: " << printableText(notice) << "\n" << std::flush;
}

void ServiceLoop::reload() {
    manager_.reloading();
    const LoadedServiceSettings loaded = loadServiceSettings(places_.configFile);
    // The first refusal found is kept and skips the later checks. prepareFeed comes last, so it is
    // not called for settings already refused.
    std::string refusal = loaded.problem;
    if (refusal.empty() && places_.privileged)
        refusal = SystemPortMap(places_.configFile).refusal();
    if (refusal.empty() && places_.privileged)
        refusal = portSharing(loaded.settings, SystemPortMap(places_.configFile)).refusal;
    if (refusal.empty()) refusal = prepareFeed(loaded.settings);
    if (!refusal.empty()) {
        // The service keeps running as it was: a typo must not stop the clock being kept.
        runner_->logEvent("[Service] Settings kept: " + refusal);
        sayLogState();
        messages_ << errorLine << "tavrined: settings kept: " << printableText(refusal) << "\n"
                  << std::flush;
    } else {
        // Must come before makeRunner and describe, which both read settings_. The old runner is
        // destroyed only once the new one is built, so the two exist together for a moment.
        settings_ = loaded.settings;
        runner_ = makeRunner();
        describe();
        runner_->logEvent("[Service] Settings read");
        sayLogState();
        messages_ << "tavrined: settings read\n" << std::flush;
        sayWhoElseMayOpenThePort();
    }
    // Said on both paths, since the manager was told of the reload whether or not the settings are
    // taken.
    manager_.ready(runningStatus());
}

} // namespace tavrine
