// The battery-backed clock that keeps time while the PC is off. Windows sets it with the system
// time; on Linux the program does, so that a reboot does not bring the old error back.
#pragma once

#include <string>

namespace tavrine {

class HardwareClock {
public:
    virtual ~HardwareClock() = default;
    // Copies the system clock into it, in the form the system keeps it (UTC or local time).
    // Empty on success and where there is nothing to do (no such clock, no right to set it);
    // else the system's reason.
    virtual std::string copySystemTime() = 0;
};

// This machine's hardware clock. Only the shipped programs may use it.
HardwareClock& systemHardwareClock();

} // namespace tavrine
