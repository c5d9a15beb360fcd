// What the run thread and the client thread of tavrined share: what the service runs with, the
// runs' results, and the clients' requests for a run.
#pragma once

#include "core/report/JsonText.h"
#include "service/WakeSignal.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavrine {

// A client is named by a number its thread gives it; 0 is no client.
using ClientId = std::uint64_t;

// Requests for a run closer together than this are answered "busy".
constexpr std::int64_t MinSyncSpacingNs = 10'000'000'000;

struct FinishedRun {
    Json run;                     // tavrine-sync --json's object
    std::vector<ClientId> askers; // the clients whose request this run answers
};

class ServiceState {
public:
    // --- the run thread ---
    // The "service" member of a status reply but for what changes with every run.
    void describe(Json service);
    // The local time text of the next planned run; empty: none.
    void planNextRun(std::string localTime);
    // True when a client asked for a run since the last call; the run that follows answers it.
    bool takeRunRequest();
    void runStarted(std::int64_t bootNs);
    void runFinished(const Json& run, bool failed);
    // A feeding service's: why its feed stopped writing to a server, empty while the samples
    // go; none when it does not feed. The status reply's "feedStopped" (null while they go).
    void feedState(std::optional<std::string> stopped);
    // Why the log's latest event could not be written, empty when it was: the status reply's
    // "logProblem" (null while the log is written).
    void logState(std::string problem);

    // --- the client thread ---
    // Accepts a client's request for a run, or says why not (a run under way, or less than
    // MinSyncSpacingNs since the last began).
    std::optional<std::string> askForRun(ClientId client, std::int64_t bootNs);
    Json statusReply() const;
    std::vector<FinishedRun> takeFinishedRuns();
    // A client that asked for a run left before its answer.
    void forget(ClientId client);

    // Raised when a client asks for a run; the run thread waits on it.
    WakeSignal runWake;
    // Raised when a run has finished; the client thread waits on it.
    WakeSignal clientWake;

private:
    mutable std::mutex mutex_;
    Json service_ = Json::object();
    std::string nextRun_;
    bool running_ = false;
    std::optional<std::int64_t> lastStartNs_;
    std::vector<ClientId> askers_;    // waiting for the next run
    std::vector<ClientId> answering_; // waiting for the run under way
    int runs_ = 0;
    int failures_ = 0;
    std::optional<Json> lastRun_;
    std::optional<std::string> feedStopped_;
    std::string logProblem_;
    std::vector<FinishedRun> finished_;
};

} // namespace tavrine
