// What a run of a copy with more rights than its user (see ProcessRights.h) takes from the
// administrator instead of from its user: where the COM names lead and the receiver's zone.
#pragma once

#include "core/settings/SystemSettings.h"
#include "core/system/SerialDevice.h"

#include <memory>
#include <optional>
#include <string>

namespace tavrine {

struct PrivilegedSetup {
    std::string systemSettingsFile = SystemSettingsPath; // [Ports] and [Receiver]
    PrivilegedPortRules ports = {};
};

// The port map of a run and the opener that goes with it.
struct RunPorts {
    std::unique_ptr<PortMap> map;
    std::unique_ptr<SerialPortOpener> opener;
};

// The user's own copy: the [Ports] section of `configFile`, its line treated as `line` says. A
// privileged copy: the administrator's file, and serial hardware only.
RunPorts runPortsFor(const std::string& configFile,
                     const std::optional<PrivilegedSetup>& privileged,
                     const SerialLineOptions& line = {});

// [Receiver] TimeZone of the administrator's file ("local" when it has none).
std::string administratorsReceiverZone(const PrivilegedSetup& privileged);

} // namespace tavrine
