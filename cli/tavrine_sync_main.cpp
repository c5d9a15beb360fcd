// tavrine-sync: sets this machine's clock once from the radio-clock receiver.
#include "cli/SyncCommand.h"
#include "core/system/ExecutablePath.h"
#include "core/system/HardwareClock.h"
#include "core/system/ProcessRights.h"
#include "core/system/ProgramArguments.h"
#include "core/system/ProgramFolders.h"
#include "core/system/StandardStreams.h"

int main(int argc, char** argv) {
    // Given the right to set the clock (setcap), the command trusts nothing of its user's that
    // could decide the time: the environment keeps no TZ, and the ports and the receiver's zone
    // come from the administrator's file.
    const bool privileged = tavrine::runsWithMoreRightsThanItsUser();
    if (privileged) tavrine::keepOnlyTrustedEnvironment();
    tavrine::CommandContext context{
        .programName = "tavrine-sync",
        .programFolder = tavrine::folderOf(tavrine::executablePath()),
        .clock = tavrine::systemClock(),
        .out = tavrine::standardOutput(),
        .err = tavrine::standardError(),
        .hardwareClock = &tavrine::systemHardwareClock(),
        .privileged = privileged ? std::optional(tavrine::PrivilegedSetup{}) : std::nullopt,
    };
    return tavrine::runSyncCommand(tavrine::programArguments(argc, argv), context);
}
