// The shipped program: the real clock, the settings file and logs beside the executable.
#include "app/ProgramRun.h"
#include "app/shipped/ShippedWiring.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    auto wiring = tavrine::makeShippedWiring();
    return tavrine::runProgram(app, *wiring);
}
