/*
 * Turns environment variables, or the options that override them, into a simulated clock with an
 * optional logging wrapper around it. Both entry points parse the offset, the one setting whose
 * text can be malformed, and then meet in make, which builds the clocks. With a log, calls pass
 * through the wrapper to the simulated clock beneath, which alone holds the offset.
 */
#include "core/system/SimulatedCommandClock.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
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
    // The caller's function is wrapped so that the value and the real time are taken inside the
    // simulated clock's own set, next to the moment it applies them. A set refused by failSetsWith
    // returns before calling the function, so both numbers stay 0, but then no line is written
    // either.
    std::string set(const std::function<SysTime()>& valueNow) override {
        std::int64_t valueNs = 0;
        std::int64_t realNs = 0;
        std::string failure = clock_.set([&] {
            const SysTime value = valueNow();
            // Read after valueNow has returned, so time spent working out the value does not count
            // as a difference between the two logged numbers.
            realNs = toUnixNs(realTimeNow());
            valueNs = toUnixNs(value);
            return value;
        });
        // The stream lives for this one statement: the line is flushed and the file closed before
        // set returns, so another process can read it by then.
        if (failure.empty())
            std::ofstream(logPath_, std::ios::app) << valueNs << " " << realNs << "\n";
        return failure;
    }

private:
    SimulatedClock& clock_;
    std::string logPath_;
};

// Keeps an unset variable (nullopt) apart from one set to an empty text.
std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Absent or empty text means 0; nullopt means malformed text, so callers must test for it before
// using the number.
std::optional<double> offsetFrom(const std::optional<std::string>& given) {
    if (!given || given->empty()) return 0.0;
    const char* text = given->c_str();
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    // The whole text must be a number: "1.5" gives 1.5, "1.5s" stops at the "s" and is refused, as
    // is "abc", where nothing is read. "1e999" fails through errno, and "inf" and "nan", which
    // strtod accepts, fail as not finite.
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// Takes `--name VALUE` or `--name=VALUE` out of `arguments`; the last one counts.
std::optional<std::string> takeOption(std::vector<std::string>& arguments, const std::string& name,
                                      std::string& error) {
    std::optional<std::string> value;
    // The index advances only past arguments that stay, because an erase moves the next one into
    // the same place. With --sim-offset 5 run, the first two go at index 0 and "run" is examined
    // there next.
    for (std::size_t i = 0; i < arguments.size();) {
        if (arguments[i] == name) {
            if (i + 1 == arguments.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            value = arguments[i + 1];
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                            arguments.begin() + static_cast<std::ptrdiff_t>(i + 2));
        } else if (arguments[i].rfind(name + "=", 0) == 0) {
            value = arguments[i].substr(name.size() + 1);
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return value;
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

const char* const SimulatedClockOptionsHelp = R"(
Under a service manager, whose environment is not the caller's, the same as options:
  --sim-offset SECONDS, --sim-set-fails REASON, --sim-set-log FILE
)";

SimulatedCommandClock SimulatedCommandClock::make(double offset,
                                                  const std::optional<std::string>& failure,
                                                  const std::optional<std::string>& setLog) {
    SimulatedCommandClock result;
    result.simulated_ = std::make_shared<SimulatedClock>(systemClock(), offset);
    if (failure) result.simulated_->failSetsWith(*failure);
    // The wrapper keeps a plain reference to the simulated clock. That clock is on the heap and
    // shared, so copying or moving the result leaves the reference valid.
    if (setLog) result.setLog_ = std::make_shared<SetLoggingClock>(*result.simulated_, *setLog);
    return result;
}

std::optional<SimulatedCommandClock> SimulatedCommandClock::fromEnvironment(std::string& error) {
    const std::optional<double> offset = offsetFrom(environmentValue("TAVRINE_SIM_OFFSET"));
    if (!offset) {
        error = "TAVRINE_SIM_OFFSET must be a number of seconds";
        return std::nullopt;
    }
    return make(*offset, environmentValue("TAVRINE_SIM_SET_FAILS"),
                environmentValue("TAVRINE_SIM_SET_LOG"));
}

std::optional<SimulatedCommandClock>
SimulatedCommandClock::fromArguments(std::vector<std::string>& arguments, std::string& error) {
    std::optional<std::string> offsetText = takeOption(arguments, "--sim-offset", error);
    std::optional<std::string> failure = takeOption(arguments, "--sim-set-fails", error);
    std::optional<std::string> setLog = takeOption(arguments, "--sim-set-log", error);
    // Tested once for all three calls, so `error` must be empty on entry: text left from before
    // would be taken for a failure here.
    if (!error.empty()) return std::nullopt;
    // Remembered so that the message names the source that was wrong. A given option also keeps
    // the variable from being read, so a malformed variable does no harm then.
    const bool offsetGiven = offsetText.has_value();
    const std::optional<double> offset =
        offsetFrom(offsetGiven ? offsetText : environmentValue("TAVRINE_SIM_OFFSET"));
    if (!offset) {
        error = offsetGiven ? "--sim-offset must be a number of seconds"
                            : "TAVRINE_SIM_OFFSET must be a number of seconds";
        return std::nullopt;
    }
    return make(*offset, failure ? failure : environmentValue("TAVRINE_SIM_SET_FAILS"),
                setLog ? setLog : environmentValue("TAVRINE_SIM_SET_LOG"));
}

} // namespace tavrine
