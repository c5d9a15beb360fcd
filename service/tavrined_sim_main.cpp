// tavrined-sim: tavrined over a simulated clock, for the tests and the demo. It never sets this
// machine's clock, and takes its ports from any settings file (a pseudo-terminal too).
#include "core/report/ExitStatus.h"
#include "core/system/ProgramArguments.h"
#include "core/system/SimulatedCommandClock.h"
#include "service/ServiceStart.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::vector<std::string> arguments = tavrine::programArguments(argc, argv);
    std::string error;
    auto clock = tavrine::SimulatedCommandClock::fromArguments(arguments, error);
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
        .extraHelp = std::string(tavrine::SimulatedClockHelp) + tavrine::SimulatedClockOptionsHelp,
    };
    return tavrine::runService(arguments, context);
}
