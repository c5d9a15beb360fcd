// tavrined's run thread: a run every interval, a run when a client asks, the settings read
// again when its controls say so (SIGHUP), and the end after the run under way (SIGTERM).
#pragma once

#include "core/log/LogWriteWatch.h"
#include "core/rtl/RegionalSettings.h"
#include "core/system/Clock.h"
#include "service/ServiceControls.h"
#include "service/ServiceManagerLink.h"
#include "service/ServiceRunner.h"
#include "service/ServiceState.h"

#include <memory>
#include <ostream>

namespace tavrine {

class ServiceLoop {
public:
    ServiceLoop(const ServiceSettings& settings, const ServicePlaces& places, Clock& clock,
                ServiceState& state, ServiceControls& controls, ServiceManagerLink& manager,
                std::ostream& messages);

    // Runs until a stop request; returns the exit status (0).
    int run();

private:
    enum class Wake { Due, Asked, Reload, Stop };
    // Waits until `nextStartNs` (boot clock), a client's request or a control.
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
    ServiceControls& controls_;
    ServiceManagerLink& manager_;
    std::ostream& messages_;
    RegionalSettings regional_;
    std::unique_ptr<ServiceRunner> runner_;
    LogWriteWatch logWatch_;
};

} // namespace tavrine
