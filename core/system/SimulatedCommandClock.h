// The simulated clock of the -sim builds (the command's and the service's), as the environment
// sets it up: where it starts, a refusal of every set, and a record of the sets for benchmarks.
#pragma once

#include "core/system/Clock.h"
#include "core/system/SimulatedClock.h"

#include <memory>
#include <optional>
#include <string>

namespace tavrine {

// Help text lines for the variables read here.
extern const char* const SimulatedClockHelp;

class SimulatedCommandClock {
public:
    // Empty with `error` set when TAVRINE_SIM_OFFSET is not a number of seconds.
    static std::optional<SimulatedCommandClock> fromEnvironment(std::string& error);

    // The clock the run uses.
    Clock& clock() { return setLog_ ? *setLog_ : static_cast<Clock&>(*simulated_); }

private:
    std::shared_ptr<SimulatedClock> simulated_;
    std::shared_ptr<Clock> setLog_;
};

} // namespace tavrine
