#include "app/shipped/ShippedWiring.h"

#include "core/protocol/ServiceProtocol.h"
#include "core/settings/IniPortMap.h"
#include "core/settings/SystemSettings.h"
#include "core/system/ExecutablePath.h"
#include "core/system/ProgramFolders.h"

namespace tavrine {
namespace {

class ShippedWiring final : public ProgramWiring {
public:
    explicit ShippedWiring(bool privileged)
        : privileged_(privileged), files_(programFilesFor(executablePath())) {
        // A copy with more rights than its user takes where the ports lead and the receiver's
        // zone from the administrator's file: the user's settings would let the user choose the
        // time it sets.
        if (privileged_) {
            ports_ = std::make_unique<SystemPortMap>();
            files_.timeSettingsFile = SystemSettingsPath;
        } else {
            ports_ = std::make_unique<IniPortMap>(files_.settingsFile);
        }
    }

    Clock& clock() override { return systemClock(); }
    const PortMap& ports() const override { return *ports_; }
    ProgramFiles files() const override { return files_; }
    HardwareClock* hardwareClock() override { return &systemHardwareClock(); }
    // Fixed: whoever starts the window must not be able to pass off another program as the
    // service.
    std::string serviceSocket() const override { return DefaultServiceSocket; }
    std::unique_ptr<SerialPortOpener> makePortOpener() const override {
        return privileged_ ? makePrivilegedSerialPortOpener(ports_.get())
                           : makeSystemSerialPortOpener(ports_.get());
    }

private:
    bool privileged_;
    ProgramFiles files_;
    std::unique_ptr<PortMap> ports_;
};

} // namespace

std::unique_ptr<ProgramWiring> makeShippedWiring(bool privileged) {
    return std::make_unique<ShippedWiring>(privileged);
}

} // namespace tavrine
