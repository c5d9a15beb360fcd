// What tavrined does, as the administrator's settings file says: the window program's keys,
// the receiver's, chrony's and the service's own.
#pragma once

#include <chrono>
#include <string>

namespace tavrine {

constexpr const char* ServiceSection = "Service";
constexpr const char* KeyMetrics = "Metrics";         // a Prometheus text file to keep up to date
constexpr const char* KeyChronyInterval = "Interval"; // [Chrony]: seconds between samples
constexpr int DefaultChronyIntervalSeconds = 16;

struct ServiceSettings {
    std::string port;         // COMn as the file names it; the run validates it
    int intervalMinutes = 10; // between set runs
    int noAdjustLimit = 0;    // minutes; 0: always adjust
    bool temperature = false;
    bool csvLog = false;
    std::string receiverZone = "local";
    int timeReplies = 3;
    std::string chronySocket; // non-empty: feed chrony instead of setting the clock
    int chronyIntervalSeconds = DefaultChronyIntervalSeconds;
    std::string metricsFile; // empty: none

    bool feedsChrony() const { return !chronySocket.empty(); }
    // From the start of one run to the start of the next.
    std::chrono::seconds interval() const;
};

// Reads the file (missing keys give the window program's defaults); empty `problem` on
// success, else why the service cannot run with it.
struct LoadedServiceSettings {
    ServiceSettings settings;
    std::string problem;
};
LoadedServiceSettings loadServiceSettings(const std::string& file);

} // namespace tavrine
