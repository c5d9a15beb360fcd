/*
 * Wires the program to the machine itself: the system clock, the hardware clock, the ports that
 * the settings file leads to and the service's address; the privileged flag affects only
 * runPorts().
 */
#include "app/shipped/ShippedWiring.h"

#include "core/protocol/ServiceProtocol.h"
#include "core/system/ExecutablePath.h"
#include "core/system/ProgramFolders.h"

#include <optional>

namespace tavrine {
namespace {

class ShippedWiring final : public ProgramWiring {
public:
    // The file paths are derived from the executable's own path once, here, so files() and
    // runPorts() agree on one settings file.
    explicit ShippedWiring(bool privileged)
        : privileged_(privileged), files_(programFilesFor(executablePath())) {}

    Clock& clock() override { return systemClock(); }
    ProgramFiles files() const override { return files_; }
    RunPorts runPorts() const override {
        // Unprivileged, the setup is nullopt rather than a default PrivilegedSetup, so runPortsFor
        // can tell the two cases apart.
        return runPortsFor(files_.settingsFile,
                           privileged_ ? std::optional(PrivilegedSetup{}) : std::nullopt);
    }
    HardwareClock* hardwareClock() override { return &systemHardwareClock(); }
    // Fixed: whoever starts the window must not be able to pass off another program as the
    // service.
    std::string serviceSocket() const override { return systemPlaces().serviceAddress; }

private:
    bool privileged_;
    ProgramFiles files_;
};

} // namespace

std::unique_ptr<ProgramWiring> makeShippedWiring(bool privileged) {
    return std::make_unique<ShippedWiring>(privileged);
}

} // namespace tavrine
