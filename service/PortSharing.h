// Whether the receiver's port is the service's alone. Whoever else may open it can type replies
// into it as if the receiver sent them (TIOCSTI), and so choose the time a run sets, or hold it
// locked and stop the runs. The real service therefore runs only on a port that its user and
// root alone may open, unless the administrator's settings say [Service] SharedPort=1; it then
// says who else may.
#pragma once

#include "core/settings/PrivilegedRun.h"
#include "core/system/SerialDevice.h"
#include "service/ServiceSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrine {

struct PortSharing {
    std::string device; // where the settings' port leads
    // Who besides the service's user and root may open it ("group dialout", "everyone"); none
    // when that could not be told (the device is missing, say).
    std::optional<std::vector<std::string>> openTo;
    std::string refusal; // why the service may not run on it; empty when it may
    // With SharedPort=1: who else may open it, for the log and the journal; empty when nobody.
    std::string notice;
};

// The port of `settings` as `map` (the administrator's) leads it, at the start and at a reload.
// A device that is missing is no refusal: the runs' opens say so, and judge the device they find.
PortSharing portSharing(const ServiceSettings& settings, const PortMap& map);

// `privileged` with the rule that each run opens only a device that the service's user and root
// alone may open, unless `settings` share the port. None stays none.
std::optional<PrivilegedSetup> withOwnPortRule(std::optional<PrivilegedSetup> privileged,
                                               const ServiceSettings& settings);

} // namespace tavrine
