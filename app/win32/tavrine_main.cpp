// The shipped Windows program: the real clock, the settings file and logs beside the executable;
// the client of the system service where its pipe answers.
#include "app/win32/ProgramRun.h"
#include "core/settings/IniPortMap.h"
#include "core/system/ExecutablePath.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const tavrine::ProgramFiles files = tavrine::programFilesFor(tavrine::executablePath());
    const tavrine::IniPortMap ports(files.settingsFile);
    return tavrine::win32::runWindowProgram(tavrine::systemClock(), ports, files,
                                            tavrine::systemPlaces().serviceAddress);
}
