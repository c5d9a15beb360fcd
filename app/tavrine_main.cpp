// The shipped program: the real clock, the settings file and logs beside the executable.
#include "app/ProgramRun.h"
#include "app/shipped/ShippedWiring.h"
#include "core/system/ProcessRights.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Given the right to set the clock (setcap), the program trusts nothing of its user's that
    // could decide the time or load code: the environment keeps only what reaches the desktop
    // (no TZ, no plugin paths), and Qt gets none of the command line (-platformpluginpath and
    // the like would load code of the user's choosing). The program has no options of its own.
    const bool privileged = tavrine::runsWithMoreRightsThanItsUser();
    if (privileged) tavrine::keepOnlyTrustedEnvironment();
    int qtArgc = privileged ? 1 : argc;
    QApplication app(qtArgc, argv);
    auto wiring = tavrine::makeShippedWiring(privileged);
    return tavrine::runProgram(app, *wiring);
}
