// Start-up and the event loop of the windowed program, whatever it is wired to.
#pragma once

#include "app/ProgramWiring.h"

class QApplication;

namespace tavrine {

class TForm1;

// Runs the program until its main window has closed and no run is waiting any more.
int runProgram(QApplication& app, ProgramWiring& wiring);

// The steps between creating the main window and starting the event loop: start-up, the about
// box, and showing the window unless start-up left it in the tray (where it shows after all
// when no notification area appears soon). The program ends once the window reports it has
// closed, even when that happened during start-up.
void startMainWindow(TForm1& window);

} // namespace tavrine
