// What one build of the program is wired to: its clock, its files and where COM names lead.
#pragma once

#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"
#include "core/system/ProgramFolders.h"
#include "core/system/SerialDevice.h"

#include <memory>
#include <string>

namespace tavrine {

class ProgramWiring {
public:
    virtual ~ProgramWiring() = default;
    virtual Clock& clock() = 0;
    virtual const PortMap& ports() const = 0;
    virtual ProgramFiles files() const = 0;
    // The battery-backed clock to set after an adjustment; none for builds with a simulated one.
    virtual HardwareClock* hardwareClock() { return nullptr; }
    // Where the system service listens; empty: the window always works alone.
    virtual std::string serviceSocket() const { return {}; }
    // Opens the ports that ports() names.
    virtual std::unique_ptr<SerialPortOpener> makePortOpener() const {
        return makeSystemSerialPortOpener(&ports());
    }
};

} // namespace tavrine
