// What a feed learns of its line from the time replies' first bytes: how long the port's path
// held each before a read returned it. The dating takes each hold out; how much it varies is
// what may remain in a sample.
#pragma once

#include "core/system/SerialDevice.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace tavrine {

class LineSpread {
public:
    // The latest replies remembered: enough for a median, few enough to follow a changed line.
    static constexpr std::size_t Remembered = 16;
    // One character at the receiver's 9600 baud.
    static constexpr std::int64_t CharacterNs = characterTimeAt(9600).count();

    // A reply's first byte held `heldNs`, and the receiver's second placed within
    // `uncertaintyNs`.
    void add(std::int64_t heldNs, std::int64_t uncertaintyNs = 0);
    std::size_t count() const { return held_.size(); }
    // Of the remembered holds; 0 when there are none.
    std::int64_t medianNs() const;
    std::int64_t minNs() const;
    std::int64_t maxNs() const;

    // How far a sample may be off, in seconds: as far as the holds vary, but never more than a
    // character time, since each read dates its bytes back from when it returned and a path
    // that hands bytes over in batches ends a batch on a byte just received (one character
    // time while nothing is known); and at least as far as the receiver's seconds were placed
    // (a prompt receiver's within about its round trip).
    double errorBoundSeconds() const;
    // The bound as the NTP servers take it: the power of two of seconds at or above it.
    int precisionLog2() const;

    // The largest remembered placement's uncertainty; 0 when there is none.
    std::int64_t uncertaintyNs() const;

private:
    std::deque<std::int64_t> held_;
    std::deque<std::int64_t> uncertainty_;
};

} // namespace tavrine
