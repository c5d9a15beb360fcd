// The simulated clock of the -sim builds (the command's and the service's), as the environment
// (or the service's command line) sets it up: where it starts, a refusal of every set, and a
// record of the sets for benchmarks.
#pragma once

#include "core/system/Clock.h"
#include "core/system/SimulatedClock.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrine {

// Help text lines for the variables read here.
extern const char* const SimulatedClockHelp;
// Help text lines for the options fromArguments takes.
extern const char* const SimulatedClockOptionsHelp;

class SimulatedCommandClock {
public:
    // Empty with `error` set when TAVRINE_SIM_OFFSET is not a number of seconds.
    static std::optional<SimulatedCommandClock> fromEnvironment(std::string& error);
    // The same, each variable replaced by its option where `arguments` hold it: --sim-offset,
    // --sim-set-fails, --sim-set-log (each with its value as the next argument or after "=").
    // They are taken out of `arguments`. For a service, whose environment is its manager's.
    static std::optional<SimulatedCommandClock> fromArguments(std::vector<std::string>& arguments,
                                                              std::string& error);

    // The clock the run uses.
    Clock& clock() { return setLog_ ? *setLog_ : static_cast<Clock&>(*simulated_); }

private:
    static SimulatedCommandClock make(double offset, const std::optional<std::string>& failure,
                                      const std::optional<std::string>& setLog);

    std::shared_ptr<SimulatedClock> simulated_;
    std::shared_ptr<Clock> setLog_;
};

} // namespace tavrine
