// The line's delay of each byte.
#include "tools/receiver_sim/LineDelay.h"

#include <algorithm>

namespace tavrine::sim {

std::int64_t LineDelay::arrivalNs(std::int64_t departureNs) const {
    const std::int64_t delayed = departureNs + std::max<std::int64_t>(latencyNs, 0);
    if (gridNs <= 0) return delayed;
    // Rounded up to a tick, on either side of the origin.
    const std::int64_t sinceOrigin = delayed - gridOriginNs;
    std::int64_t ticks = sinceOrigin / gridNs;
    if (ticks * gridNs < sinceOrigin) ++ticks;
    return gridOriginNs + ticks * gridNs;
}

} // namespace tavrine::sim
