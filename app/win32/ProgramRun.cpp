/*
 * Wires the clock, ports, files and service pipe into one state and one main window, then returns
 * what the event loop returns.
 */
#include "app/win32/ProgramRun.h"

#include "app/win32/MainWindow.h"
#include "core/AppState.h"
#include "core/rtl/RegionalSettings.h"

#include <commctrl.h>

namespace tavrine::win32 {

int runWindowProgram(Clock& clock, const PortMap& ports, const ProgramFiles& files,
                     const std::string& servicePipe) {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    const RegionalSettings regional = readPlatformRegionalSettings();
    // Declared before the state that refers to it, and so destroyed after both state and window.
    auto opener = makeSystemSerialPortOpener(&ports);
    AppState state(*opener, clock);
    MainWindow window(state, files, regional, servicePipe);
    window.startUp();
    return runEventLoop(window);
}

} // namespace tavrine::win32
