/*
 * Passes run requests and results between two threads under one mutex. A request enters askers_,
 * runStarted() moves it to answering_, and runFinished() packs it with the result into finished_,
 * which takeFinishedRuns() empties. The wake flags only say that it is time to look.
 */
#include "service/ServiceState.h"

#include <algorithm>

namespace tavrine {

void ServiceState::describe(Json service) {
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
}

void ServiceState::planNextRun(std::string localTime) {
    std::lock_guard lock(mutex_);
    nextRun_ = std::move(localTime);
}

bool ServiceState::takeRunRequest() {
    // Lowered before the list is read: a request that arrives in between raises it again. Lowering
    // it afterwards could lose that wake.
    runWake.take();
    std::lock_guard lock(mutex_);
    return !askers_.empty();
}

void ServiceState::runStarted(std::int64_t bootNs) {
    std::lock_guard lock(mutex_);
    running_ = true;
    lastStartNs_ = bootNs;
    answering_.insert(answering_.end(), askers_.begin(), askers_.end());
    askers_.clear();
}

void ServiceState::runFinished(const Json& run, bool failed) {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        ++runs_;
        if (failed) ++failures_;
        lastRun_ = run;
        // The askers go with their result, so a request accepted later waits for the next run.
        finished_.push_back({run, std::move(answering_)});
        answering_.clear();
    }
    // Raised once the result is stored and the lock is free, so the woken thread finds it without
    // waiting.
    clientWake.raise();
}

void ServiceState::feedState(std::optional<std::string> stopped) {
    std::lock_guard lock(mutex_);
    feedStopped_ = std::move(stopped);
}

void ServiceState::logState(std::string problem) {
    std::lock_guard lock(mutex_);
    logProblem_ = std::move(problem);
}

std::optional<std::string> ServiceState::askForRun(ClientId client, std::int64_t bootNs) {
    {
        std::lock_guard lock(mutex_);
        // One waiting request is enough to refuse the next.
        if (running_ || !askers_.empty()) return "a run is under way";
        // After a start at 100 s, a request at 104 s is refused and one at 110 s accepted. Before
        // the first run there is no spacing to keep.
        if (lastStartNs_ && bootNs - *lastStartNs_ < MinSyncSpacingNs)
            return "the last run began less than 10 s ago";
        askers_.push_back(client);
    }
    runWake.raise();
    return std::nullopt;
}

Json ServiceState::statusReply() const {
    std::lock_guard lock(mutex_);
    Json reply;
    reply["ok"] = true;
    reply["reply"] = "status";
    // A copy, so service_ keeps only what describe() was given.
    Json service = service_;
    service["running"] = running_;
    service["nextRun"] = nextRun_.empty() ? Json(nullptr) : Json(nextRun_);
    service["runs"] = runs_;
    service["failures"] = failures_;
    // Three cases: no member when nothing is fed, null while samples go, else the reason.
    if (feedStopped_)
        service["feedStopped"] = feedStopped_->empty() ? Json(nullptr) : Json(*feedStopped_);
    service["logProblem"] = logProblem_.empty() ? Json(nullptr) : Json(logProblem_);
    reply["service"] = std::move(service);
    reply["lastRun"] = lastRun_ ? *lastRun_ : Json(nullptr);
    return reply;
}

std::vector<FinishedRun> ServiceState::takeFinishedRuns() {
    clientWake.take();
    std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}

void ServiceState::forget(ClientId client) {
    std::lock_guard lock(mutex_);
    // Results already in finished_ keep the client's number.
    std::erase(askers_, client);
    std::erase(answering_, client);
}

} // namespace tavrine
