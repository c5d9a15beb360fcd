// Start-up and the event loop of the Windows window program, whatever clock it is wired to.
#pragma once

#include "core/system/Clock.h"
#include "core/system/ProgramFolders.h"
#include "core/system/SerialDevice.h"

#include <string>

namespace tavrine::win32 {

// Runs the program until its main window has closed and no run is waiting any more. With a
// `servicePipe`, the window is the client of the service that answers there.
int runWindowProgram(Clock& clock, const PortMap& ports, const ProgramFiles& files,
                     const std::string& servicePipe);

} // namespace tavrine::win32
