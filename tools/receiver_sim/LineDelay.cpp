// The line's delay of each byte.
#include "tools/receiver_sim/LineDelay.h"

#include <algorithm>

namespace tavrine::sim {
namespace {

// `ns` rounded up to a tick of the grid, on either side of the origin.
std::int64_t nextTick(std::int64_t ns, std::int64_t gridNs, std::int64_t originNs) {
    // A grid of zero or less means no rounding.
    if (gridNs <= 0) return ns;
    const std::int64_t sinceOrigin = ns - originNs;
    std::int64_t ticks = sinceOrigin / gridNs;
    // Division truncates towards zero, so only times past the origin need the extra tick. With a
    // grid of 10 and origin 0, 12 gives 1 and is raised to 20, while -12 gives -1 and stays at
    // -10.
    if (ticks * gridNs < sinceOrigin) ++ticks;
    return originNs + ticks * gridNs;
}

} // namespace

// For one byte on its own: latency and grid apply, the FIFO does not.
std::int64_t LineDelay::arrivalNs(std::int64_t departureNs) const {
    return nextTick(departureNs + std::max<std::int64_t>(latencyNs, 0), gridNs, gridOriginNs);
}

std::vector<std::int64_t>
LineDelay::arrivalsNs(const std::vector<std::int64_t>& departuresNs) const {
    const std::int64_t latency = std::max<std::int64_t>(latencyNs, 0);
    const std::int64_t timeoutNs = FifoTimeoutCharacters * characterNs;
    std::vector<std::int64_t> arrivals(departuresNs.size());
    std::size_t batchStart = 0;
    for (std::size_t i = 0; i < departuresNs.size(); ++i) {
        const std::int64_t received = departuresNs[i] + latency;
        std::int64_t handedOver = received;
        if (fifoTrigger > 1) {
            // Bytes from batchStart to i wait together. With a trigger of 4 and six bytes in quick
            // succession, the first four are handed over when the fourth is received, the last two
            // one time-out after the sixth.
            const bool full = i + 1 - batchStart >= static_cast<std::size_t>(fifoTrigger);
            const bool quietAfter = i + 1 == departuresNs.size() ||
                                    departuresNs[i + 1] + latency > received + timeoutNs;
            if (!full && !quietAfter) continue;
            if (!full) handedOver = received + timeoutNs;
        }
        // The whole batch gets one arrival time, and batchStart ends at i + 1, ready for the next.
        // The last byte always counts as quiet after, so none is left without a time.
        for (; batchStart <= i; ++batchStart)
            arrivals[batchStart] = nextTick(handedOver, gridNs, gridOriginNs);
    }
    return arrivals;
}

} // namespace tavrine::sim
