// What tavrined does, as the administrator's settings file says: the window program's keys,
// the receiver's, the feed's and the service's own.
#pragma once

#include "core/settings/FeedSettings.h"

#include <chrono>
#include <string>

namespace tavrine {

constexpr const char* ServiceSection = "Service";
constexpr const char* KeyMetrics = "Metrics"; // a Prometheus text file to keep up to date
// 1: run on a port that others may open too (see service/PortSharing.h)
constexpr const char* KeySharedPort = "SharedPort";

struct ServiceSettings {
    std::string port;         // COMn as the file names it; the run validates it
    int intervalMinutes = 10; // between set runs
    int noAdjustLimit = 0;    // minutes; 0: always adjust
    bool temperature = false;
    bool csvLog = false;
    std::string receiverZone = "local";
    int timeReplies = 3;
    FeedSettings feed;       // time servers to feed instead of setting the clock; empty: none
    std::string metricsFile; // empty: none
    bool sharedPort = false; // the administrator lets others open the port too

    bool feeds() const { return !feed.targets.empty(); }
    // From the start of one run to the start of the next.
    std::chrono::seconds interval() const;
};

// Reads the file once (missing keys give the window program's defaults); empty `problem` on
// success, else why the service cannot run with it (a file that cannot be read or holds more
// than 1 MiB among them).
struct LoadedServiceSettings {
    ServiceSettings settings;
    std::string problem;
};
LoadedServiceSettings loadServiceSettings(const std::string& file);

} // namespace tavrine
