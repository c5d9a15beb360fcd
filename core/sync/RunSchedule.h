// Runs one interval apart, as the service and the feeds repeat them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace tavrine {

// When the run after the one due at `startNs` starts (boot-clock nanoseconds, `nowNs` its end):
// a run longer than the interval is followed by the next at once, not by a burst that makes up
// the runs it overran.
inline std::int64_t nextRunStartNs(std::int64_t startNs, std::chrono::nanoseconds interval,
                                   std::int64_t nowNs) {
    return std::max(startNs + interval.count(), nowNs);
}

} // namespace tavrine
