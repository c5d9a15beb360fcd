// tavrined-sim: tavrined over a simulated clock, for the tests and the demo. It never sets this
// machine's clock, and takes its ports from any settings file (a pseudo-terminal too).
#include "core/report/ExitStatus.h"
#include "core/system/SimulatedCommandClock.h"
#include "service/ServiceMain.h"

#include <iostream>

int main(int argc, char** argv) {
    std::string error;
    auto clock = tavrine::SimulatedCommandClock::fromEnvironment(error);
    if (!clock) {
        std::cerr << "tavrined-sim: " << error << "\n";
        return tavrine::ExitBadUsage;
    }
    tavrine::ServiceContext context{
        .programName = "tavrined-sim",
        .clock = clock->clock(),
        .out = std::cout,
        .err = std::cerr,
        .privileged = false,
        .extraHelp = tavrine::SimulatedClockHelp,
    };
    return tavrine::runService({argv + 1, argv + argc}, context);
}
