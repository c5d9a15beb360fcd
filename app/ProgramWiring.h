// What one build of the program is wired to: its clock, its files and where COM names lead.
#pragma once

#include "core/settings/PrivilegedRun.h"
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"
#include "core/system/ProgramFolders.h"

#include <string>

namespace tavrine {

class ProgramWiring {
public:
    virtual ~ProgramWiring() = default;
    virtual Clock& clock() = 0;
    virtual ProgramFiles files() const = 0;
    // Where COM names lead, the opener of those ports and the file of the receiver's zone.
    virtual RunPorts runPorts() const = 0;
    // The battery-backed clock to set after an adjustment; none for builds with a simulated one.
    virtual HardwareClock* hardwareClock() { return nullptr; }
    // Where the system service listens; empty: the window always works alone.
    virtual std::string serviceSocket() const { return {}; }
};

} // namespace tavrine
