// The way from the simulated receiver to the program: a fixed latency, then a USB adapter's
// latency timer, which hands bytes over only at its ticks.
#pragma once

#include <cstdint>

namespace tavrine::sim {

// Instants and durations in nanoseconds of the boot clock.
struct LineDelay {
    std::int64_t latencyNs = 0;
    std::int64_t gridNs = 0;       // the timer's period; 0: no timer
    std::int64_t gridOriginNs = 0; // one of its ticks: the timer runs free, at a fixed phase

    // False when every byte reaches the program the moment it leaves.
    bool holdsBytes() const { return latencyNs > 0 || gridNs > 0; }
    // When a byte that leaves the receiver at `departureNs` reaches the program: the latency
    // later, then at the timer's next tick (at once when it falls on a tick).
    std::int64_t arrivalNs(std::int64_t departureNs) const;
};

} // namespace tavrine::sim
