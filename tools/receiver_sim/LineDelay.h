// The way from the simulated receiver to the program: a fixed latency, a UART's receive FIFO
// that hands bytes over in batches, then a USB adapter's latency timer, which hands bytes over
// only at its ticks.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrine::sim {

// Instants and durations in nanoseconds of the boot clock.
struct LineDelay {
    // A 16550-style FIFO that holds fewer bytes than its trigger hands them over only when no
    // byte has come for this many character times.
    static constexpr int FifoTimeoutCharacters = 4;

    std::int64_t latencyNs = 0;
    std::int64_t gridNs = 0;       // the timer's period; 0: no timer
    std::int64_t gridOriginNs = 0; // one of its ticks: the timer runs free, at a fixed phase
    int fifoTrigger = 0;           // bytes the FIFO gathers before it hands them over; 0: none
    std::int64_t characterNs = 0;  // one byte on the line, for the FIFO's time-out

    // False when every byte reaches the program the moment it leaves.
    bool holdsBytes() const { return latencyNs > 0 || gridNs > 0 || fifoTrigger > 1; }
    // When a byte that leaves the receiver at `departureNs` reaches the program: the latency
    // later, then at the timer's next tick (at once when it falls on a tick). No FIFO: for a
    // stream of bytes.
    std::int64_t arrivalNs(std::int64_t departureNs) const;
    // When each byte of a reply, leaving at `departuresNs` (in order), reaches the program: the
    // latency later, then when the FIFO hands over its batch (full, or after its time-out), then
    // at the timer's next tick.
    std::vector<std::int64_t> arrivalsNs(const std::vector<std::int64_t>& departuresNs) const;
};

} // namespace tavrine::sim
