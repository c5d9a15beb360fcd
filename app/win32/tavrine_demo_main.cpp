// The window program over a simulated clock, for the tests and a demonstration under Wine: a set
// moves only the simulated clock, never this machine's. The receiver is whatever the COM port
// leads to (under Wine, a link to the receiver simulator of the Linux build).
//   TAVRINE_SIM_OFFSET   where the simulated clock starts, in seconds from this machine's
//                        (default -42.5, so the first run has something to correct)
//   TAVRINE_DEMO_FOLDER  the folder of the settings file and the logs (default: beside the
//                        executable)
//   TAVRINE_DEMO_SERVICE_PIPE  the named pipe of a service (a tavrined-sim's, or a test's) whose
//                        client the window is where it answers; without it the window works
//                        alone
#include "app/win32/ProgramRun.h"
#include "core/settings/IniPortMap.h"
#include "core/system/ExecutablePath.h"
#include "core/system/SimulatedClock.h"

#include <windows.h>

#include <cstdlib>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    double offset = -42.5;
    if (const char* text = std::getenv("TAVRINE_SIM_OFFSET"); text != nullptr && *text != '\0')
        offset = std::strtod(text, nullptr);
    tavrine::ProgramFiles files = tavrine::programFilesFor(tavrine::executablePath());
    if (const char* folder = std::getenv("TAVRINE_DEMO_FOLDER"); folder != nullptr && *folder)
        files = {std::string(folder) + "\\tavrine.ini", std::string(folder) + "\\tavrine"};
    tavrine::SimulatedClock clock(tavrine::systemClock(), offset);
    const tavrine::IniPortMap ports(files.settingsFile);
    const char* pipe = std::getenv("TAVRINE_DEMO_SERVICE_PIPE");
    return tavrine::win32::runWindowProgram(clock, ports, files, pipe != nullptr ? pipe : "");
}
