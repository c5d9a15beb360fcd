// tavrine-sync-sim: tavrine-sync over a simulated clock, for the demo and the tests. It never
// sets this machine's clock; its clock starts at an offset given in the environment.
#include "cli/ExitStatus.h"
#include "cli/SyncCommand.h"
#include "core/system/ExecutablePath.h"
#include "core/system/SimulatedClock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr const char* ProgramName = "tavrine-sync-sim";

constexpr const char* SimulationHelp = R"(
This build's clock is simulated: it starts at this machine's time and a set moves only it.
  TAVRINE_SIM_OFFSET=SECONDS    where the simulated clock starts, in seconds from this
                                machine's (positive: ahead; default 0)
  TAVRINE_SIM_SET_FAILS=REASON  every set of the clock fails with this reason, as a system
                                refusing it would
)";

std::optional<double> offsetFromEnvironment() {
    const char* text = std::getenv("TAVRINE_SIM_OFFSET");
    if (!text || !*text) return 0.0;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<double> offset = offsetFromEnvironment();
    if (!offset) {
        std::cerr << ProgramName << ": TAVRINE_SIM_OFFSET must be a number of seconds\n";
        return tavrine::ExitBadUsage;
    }
    const char* setFailure = std::getenv("TAVRINE_SIM_SET_FAILS");
    tavrine::SimulatedClock clock(tavrine::systemClock(), *offset);
    if (setFailure) clock.failSetsWith(setFailure);
    tavrine::CommandContext context{
        .programName = ProgramName,
        .programFolder = std::filesystem::path(tavrine::executablePath()).parent_path().string(),
        .clock = clock,
        .out = std::cout,
        .err = std::cerr,
        .extraHelp = SimulationHelp,
    };
    return tavrine::runSyncCommand({argv + 1, argv + argc}, context);
}
