// What one reading of the settings file makes of the service's runs: the port, the receiver's
// dialogue, the day-named log and, for time servers, the feed.
#pragma once

#include "core/feed/TimeServerFeed.h"
#include "core/report/CommandResult.h"
#include "core/report/JsonText.h"
#include "core/rtl/RegionalSettings.h"
#include "core/settings/PrivilegedRun.h"
#include "core/sync/CommandHost.h"
#include "core/sync/Synchroniser.h"
#include "core/system/HardwareClock.h"
#include "service/MetricsFile.h"
#include "service/PortSharing.h"
#include "service/ServiceSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavrine {

// Where the service keeps and finds its files and clocks, fixed for its lifetime.
struct ServicePlaces {
    std::string configFile;
    std::string logBase; // the log folder plus "tavrine": the window's log names
    // The real service: ports and zone only from a file that only root may change, and real
    // serial hardware only. Empty for the simulated build.
    std::optional<PrivilegedSetup> privileged;
    // The machine's battery-backed clock, set after every set of the system clock; none for
    // the simulated build.
    HardwareClock* hardwareClock = nullptr;
};

// Readies the time servers' ways of `settings` before the service says it is ready: makes the NTP
// shared-memory segment, so that no server makes it first, and checks that only root and this
// user can write into it. Empty when the feed may go, else why not.
std::string prepareFeed(const ServiceSettings& settings);

class ServiceRunner {
public:
    // `signOfLife` is called at every wait of a run (the watchdog's pet).
    ServiceRunner(const ServiceSettings& settings, const ServicePlaces& places, Clock& clock,
                  const RegionalSettings& regional, std::ostream& messages,
                  std::function<void()> signOfLife);

    struct Result {
        CommandResult command;
        Json run;                           // tavrine-sync --json's object
        bool failed = false;                // neither adjusted nor answered
        std::vector<std::string> feedLines; // what the feed logged, when it logged a change
        // Why the feed stopped writing to a server, until a sample reaches them all again
        // (a segment that changed hands); empty while the samples go.
        std::string feedStopped;
    };
    // One run: sets the clock, or reads the receiver and feeds chrony.
    Result run();
    // The "service" member of a status reply, but for what changes with every run.
    Json describe() const;
    // Writes an event of the service itself to today's log.
    void logEvent(const std::string& text);
    // The real service's, with SharedPort=1: who else may open its port; empty when nobody.
    const std::string& portNotice() const { return port_.notice; }
    // What became of the log's appends, the runs' and the service's own.
    const LogWriteOutcome& logOutcome() const { return state_.Log.writeOutcome(); }

private:
    // Today's log file, so that a service running for months writes one file a day.
    void pointLogAtToday();
    // The metrics file's latest write: empty, or why it failed.
    void sayMetricsProblem(std::string problem);

    ServiceSettings settings_;
    ServicePlaces places_;
    Clock& clock_;
    RunPorts ports_;
    RunContext state_;
    CommandHost host_;
    Synchroniser sync_;
    EventLog feedLog_; // chrony mode: the feed logs what changes, not every run
    TimeServerFeed feed_;
    std::optional<MetricsFile> metrics_;
    std::string metricsProblem_; // as said last in the journal
    std::ostream& messages_;
    std::string feedStopped_;
    PortSharing port_; // as it was when this reading of the settings began
};

} // namespace tavrine
