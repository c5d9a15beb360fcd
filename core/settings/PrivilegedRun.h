// What a run of a copy with more rights than its user (see ProcessRights.h) takes from the
// administrator instead of from its user: where the COM names lead and the receiver's zone.
// The window and the command both ask here, so the rule has one home.
#pragma once

#include "core/settings/SystemSettings.h"
#include "core/system/SerialDevice.h"

#include <memory>
#include <optional>
#include <string>

namespace tavrine {

struct PrivilegedSetup {
    std::string systemSettingsFile = systemPlaces().settingsFile; // [Ports] and [Receiver]
    PrivilegedPortRules ports = {};
};

// Where a run's port leads, the opener that goes with it, and the file it reads the receiver's
// zone from.
struct RunPorts {
    std::unique_ptr<PortMap> map;
    std::unique_ptr<SerialPortOpener> opener;
    std::string receiverZoneFile;
};

// The user's own copy: the [Ports] section and the zone of `configFile`, its line treated as
// `line` says. A privileged copy: the administrator's file for both, and serial hardware only
// (the user's settings would let the user choose the time it sets).
RunPorts runPortsFor(const std::string& configFile,
                     const std::optional<PrivilegedSetup>& privileged,
                     const SerialLineOptions& line = {});

// [Receiver] TimeZone of `settingsFile` ("local" when it has none).
std::string receiverZoneIn(const std::string& settingsFile);

} // namespace tavrine
