// tavrined's run thread: a run every interval, a run when a client asks, the settings read
// again on SIGHUP, and the end on SIGTERM after the run under way.
#pragma once

#include "core/log/LogWriteWatch.h"
#include "core/rtl/RegionalSettings.h"
#include "core/system/Clock.h"
#include "service/ServiceRunner.h"
#include "service/ServiceSignals.h"
#include "service/ServiceState.h"
#include "service/SystemdNotify.h"

#include <memory>
#include <ostream>

namespace tavrine {

class ServiceLoop {
public:
    ServiceLoop(const ServiceSettings& settings, const ServicePlaces& places, Clock& clock,
                ServiceState& state, ServiceSignals& signals, SystemdNotify& notify,
                std::ostream& messages);

    // Runs until a stop request; returns the exit status (0).
    int run();

private:
    enum class Wake { Due, Asked, Reload, Stop };
    // Waits until `nextStartNs` (boot clock), a client's request or a signal.
    Wake waitUntil(std::int64_t nextStartNs);
    std::unique_ptr<ServiceRunner> makeRunner();
    void runOnce();
    void reload();
    void describe();
    // What the log and the journal say while others may open the port (SharedPort=1).
    void sayWhoElseMayOpenThePort();
    std::string runningStatus() const;
    // After the log's appends: the journal says a change of their fate, the status the present.
    void sayLogState();

    ServiceSettings settings_;
    ServicePlaces places_;
    Clock& clock_;
    ServiceState& state_;
    ServiceSignals& signals_;
    SystemdNotify& notify_;
    std::ostream& messages_;
    RegionalSettings regional_;
    std::unique_ptr<ServiceRunner> runner_;
    LogWriteWatch logWatch_;
};

} // namespace tavrine
