/*
 * Chooses the port map, the opener and the zone file together, so that all three follow the same
 * settings file. In the privileged case neither `configFile` nor `line` has any effect.
 */
#include "core/settings/PrivilegedRun.h"

#include "core/settings/IniPortMap.h"
#include "core/settings/ReceiverSettings.h"

namespace tavrine {

RunPorts runPortsFor(const std::string& configFile,
                     const std::optional<PrivilegedSetup>& privileged,
                     const SerialLineOptions& line) {
    RunPorts ports;
    if (privileged) {
        ports.map = std::make_unique<SystemPortMap>(privileged->systemSettingsFile);
        // The opener gets a raw pointer to the map, so the map is made first; RunPorts declares it
        // first too, so the opener is destroyed before it.
        ports.opener = makePrivilegedSerialPortOpener(ports.map.get(), privileged->ports);
        ports.receiverZoneFile = privileged->systemSettingsFile;
    } else {
        ports.map = std::make_unique<IniPortMap>(configFile);
        ports.opener = makeSystemSerialPortOpener(ports.map.get(), line);
        ports.receiverZoneFile = configFile;
    }
    return ports;
}

std::string receiverZoneIn(const std::string& settingsFile) {
    return readReceiverZone(TIniFile(settingsFile));
}

} // namespace tavrine
