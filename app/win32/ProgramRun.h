// Start-up and the event loop of the Windows window program, whatever clock it is wired to.
#pragma once

#include "core/system/Clock.h"
#include "core/system/ProgramFolders.h"
#include "core/system/SerialDevice.h"

namespace tavrine::win32 {

// Runs the program until its main window has closed and no run is waiting any more.
int runWindowProgram(Clock& clock, const PortMap& ports, const ProgramFiles& files);

} // namespace tavrine::win32
