// tavrine-sync-sim: tavrine-sync over a simulated clock, for the demo and the tests. It never
// sets this machine's clock; its clock starts at an offset given in the environment.
#include "cli/SyncCommand.h"
#include "core/report/ExitStatus.h"
#include "core/system/ExecutablePath.h"
#include "core/system/ProgramArguments.h"
#include "core/system/ProgramFolders.h"
#include "core/system/SimulatedCommandClock.h"
#include "core/system/StandardStreams.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* ProgramName = "tavrine-sync-sim";

constexpr const char* PrivilegedHelp =
    R"(  TAVRINE_SIM_PRIVILEGED=FILE   run as a copy with the right to set the clock would: the ports
                                and the receiver's zone from FILE (the administrator's), serial
                                hardware only
  TAVRINE_SIM_KERNEL_DEVICES=DIR  where the kernel's description of its devices is read: what
                                is serial hardware, and what holds a port's bytes back
                                (default /sys)
  TAVRINE_SIM_LINE_AS_IS=1      leave a USB adapter's latency as the system has it (for
                                measuring what its low-latency mode buys)
)";

// A privileged copy as the real command makes one when the kernel says it has more rights than
// its user; here the tests say so.
std::optional<tavrine::PrivilegedSetup> privilegedFromEnvironment() {
    const char* file = std::getenv("TAVRINE_SIM_PRIVILEGED");
    if (!file || !*file) return std::nullopt;
    tavrine::PrivilegedSetup setup{.systemSettingsFile = file};
    if (const char* devices = std::getenv("TAVRINE_SIM_KERNEL_DEVICES"); devices && *devices)
        setup.ports.kernelDevices = devices;
    return setup;
}

tavrine::SerialLineOptions lineFromEnvironment() {
    tavrine::SerialLineOptions line;
    if (const char* devices = std::getenv("TAVRINE_SIM_KERNEL_DEVICES"); devices && *devices)
        line.kernelDevices = devices;
    const char* asIs = std::getenv("TAVRINE_SIM_LINE_AS_IS");
    line.makeFast = !(asIs && std::string(asIs) == "1");
    return line;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto clock = tavrine::SimulatedCommandClock::fromEnvironment(error);
    if (!clock) {
        tavrine::standardError() << ProgramName << ": " << error << "\n";
        return tavrine::ExitBadUsage;
    }
    tavrine::CommandContext context{
        .programName = ProgramName,
        .programFolder = tavrine::folderOf(tavrine::executablePath()),
        .clock = clock->clock(),
        .out = tavrine::standardOutput(),
        .err = tavrine::standardError(),
        .extraHelp = std::string(tavrine::SimulatedClockHelp) + PrivilegedHelp,
        .privileged = privilegedFromEnvironment(),
        .line = lineFromEnvironment(),
    };
    return tavrine::runSyncCommand(tavrine::programArguments(argc, argv), context);
}
