// tavrined: the system service that owns the receiver's port and the right to set the clock.
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"
#include "core/system/ProgramArguments.h"
#include "service/ServiceStart.h"

#include <iostream>

int main(int argc, char** argv) {
    tavrine::ServiceContext context{
        .programName = "tavrined",
        .clock = tavrine::systemClock(),
        .out = std::cout,
        .err = std::cerr,
        .hardwareClock = &tavrine::systemHardwareClock(),
    };
    return tavrine::runService(tavrine::programArguments(argc, argv), context);
}
