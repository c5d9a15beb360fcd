// tavrine-sync: sets this machine's clock once from the radio-clock receiver.
#include "cli/SyncCommand.h"
#include "core/system/ExecutablePath.h"
#include "core/system/HardwareClock.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    tavrine::CommandContext context{
        .programName = "tavrine-sync",
        .programFolder = std::filesystem::path(tavrine::executablePath()).parent_path().string(),
        .clock = tavrine::systemClock(),
        .out = std::cout,
        .err = std::cerr,
        .hardwareClock = &tavrine::systemHardwareClock(),
    };
    return tavrine::runSyncCommand({argv + 1, argv + argc}, context);
}
