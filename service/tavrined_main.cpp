// tavrined: the system service that owns the receiver's port and the right to set the clock.
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"
#include "service/ServiceMain.h"

#include <iostream>

int main(int argc, char** argv) {
    tavrine::ServiceContext context{
        .programName = "tavrined",
        .clock = tavrine::systemClock(),
        .out = std::cout,
        .err = std::cerr,
        .hardwareClock = &tavrine::systemHardwareClock(),
    };
    return tavrine::runService({argv + 1, argv + argc}, context);
}
