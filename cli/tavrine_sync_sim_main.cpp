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
#include <fstream>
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
  TAVRINE_SIM_SET_LOG=FILE      append a line per set: the value set and this machine's real
                                time at the set, both in nanoseconds since the epoch (UTC)
  TAVRINE_SIM_PRIVILEGED=FILE   run as a copy with the right to set the clock would: the ports
                                and the receiver's zone from FILE (the administrator's), serial
                                hardware only
  TAVRINE_SIM_KERNEL_DEVICES=DIR  with TAVRINE_SIM_PRIVILEGED: where the kernel's description
                                of its devices is read (default /sys)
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

// Records every successful set of the simulated clock for a benchmark in another process.
class SetLoggingClock final : public tavrine::Clock {
public:
    SetLoggingClock(tavrine::SimulatedClock& clock, std::string logPath)
        : clock_(clock), logPath_(std::move(logPath)) {}
    std::uint32_t tickCount() const override { return clock_.tickCount(); }
    std::int64_t bootNanoseconds() const override { return clock_.bootNanoseconds(); }
    std::int64_t sleptNanoseconds() const override { return clock_.sleptNanoseconds(); }
    tavrine::SysTime now() const override { return clock_.now(); }
    std::string set(const std::function<tavrine::SysTime()>& valueNow) override {
        std::int64_t valueNs = 0;
        std::int64_t realNs = 0;
        std::string failure = clock_.set([&] {
            const tavrine::SysTime value = valueNow();
            realNs = tavrine::toUnixNs(tavrine::realTimeNow());
            valueNs = tavrine::toUnixNs(value);
            return value;
        });
        if (failure.empty())
            std::ofstream(logPath_, std::ios::app) << valueNs << " " << realNs << "\n";
        return failure;
    }

private:
    tavrine::SimulatedClock& clock_;
    std::string logPath_;
};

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
    const char* setLog = std::getenv("TAVRINE_SIM_SET_LOG");
    SetLoggingClock loggingClock(clock, setLog ? setLog : "");
    tavrine::CommandContext context{
        .programName = ProgramName,
        .programFolder = std::filesystem::path(tavrine::executablePath()).parent_path().string(),
        .clock = setLog ? static_cast<tavrine::Clock&>(loggingClock) : clock,
        .out = std::cout,
        .err = std::cerr,
        .extraHelp = SimulationHelp,
        .privileged = privilegedFromEnvironment(),
    };
    return tavrine::runSyncCommand({argv + 1, argv + argc}, context);
}
