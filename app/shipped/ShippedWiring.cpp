#include "app/shipped/ShippedWiring.h"

#include "core/settings/IniPortMap.h"
#include "core/system/ExecutablePath.h"
#include "core/system/ProgramFolders.h"

namespace tavrine {
namespace {

class ShippedWiring final : public ProgramWiring {
public:
    ShippedWiring() : files_(programFilesFor(executablePath())), ports_(files_.settingsFile) {}

    Clock& clock() override { return systemClock(); }
    const PortMap& ports() const override { return ports_; }
    ProgramFiles files() const override { return files_; }
    HardwareClock* hardwareClock() override { return &systemHardwareClock(); }

private:
    ProgramFiles files_;
    IniPortMap ports_;
};

} // namespace

std::unique_ptr<ProgramWiring> makeShippedWiring() {
    return std::make_unique<ShippedWiring>();
}

} // namespace tavrine
