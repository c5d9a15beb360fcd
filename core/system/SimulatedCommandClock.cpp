#include "core/system/SimulatedCommandClock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace tavrine {
namespace {

// Records every successful set of the simulated clock for a benchmark in another process.
class SetLoggingClock final : public Clock {
public:
    SetLoggingClock(SimulatedClock& clock, std::string logPath)
        : clock_(clock), logPath_(std::move(logPath)) {}
    std::uint32_t tickCount() const override { return clock_.tickCount(); }
    std::int64_t bootNanoseconds() const override { return clock_.bootNanoseconds(); }
    std::int64_t sleptNanoseconds() const override { return clock_.sleptNanoseconds(); }
    SysTime now() const override { return clock_.now(); }
    std::string set(const std::function<SysTime()>& valueNow) override {
        std::int64_t valueNs = 0;
        std::int64_t realNs = 0;
        std::string failure = clock_.set([&] {
            const SysTime value = valueNow();
            realNs = toUnixNs(realTimeNow());
            valueNs = toUnixNs(value);
            return value;
        });
        if (failure.empty())
            std::ofstream(logPath_, std::ios::app) << valueNs << " " << realNs << "\n";
        return failure;
    }

private:
    SimulatedClock& clock_;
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

const char* const SimulatedClockHelp = R"(
This build's clock is simulated: it starts at this machine's time and a set moves only it.
  TAVRINE_SIM_OFFSET=SECONDS    where the simulated clock starts, in seconds from this
                                machine's (positive: ahead; default 0)
  TAVRINE_SIM_SET_FAILS=REASON  every set of the clock fails with this reason, as a system
                                refusing it would
  TAVRINE_SIM_SET_LOG=FILE      append a line per set: the value set and this machine's real
                                time at the set, both in nanoseconds since the epoch (UTC)
)";

std::optional<SimulatedCommandClock> SimulatedCommandClock::fromEnvironment(std::string& error) {
    const std::optional<double> offset = offsetFromEnvironment();
    if (!offset) {
        error = "TAVRINE_SIM_OFFSET must be a number of seconds";
        return std::nullopt;
    }
    SimulatedCommandClock result;
    result.simulated_ = std::make_shared<SimulatedClock>(systemClock(), *offset);
    if (const char* failure = std::getenv("TAVRINE_SIM_SET_FAILS"))
        result.simulated_->failSetsWith(failure);
    if (const char* setLog = std::getenv("TAVRINE_SIM_SET_LOG"))
        result.setLog_ = std::make_shared<SetLoggingClock>(*result.simulated_, setLog);
    return result;
}

} // namespace tavrine
