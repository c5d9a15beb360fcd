// Short turns on the processor at the normal priority, so that a thread that wakes on a busy
// machine runs within a fraction of a millisecond instead of after a busy neighbour's whole turn.
#pragma once

#include <cstdint>

namespace tavrine {

// While it lives, the calling thread asks the scheduler for short time slices (Linux 6.12 and
// later: a requested slice of 0.1 ms). Its priority and its share of the processor stay what they
// were, so no right is needed; a thread with a shorter slice is only picked sooner when it wakes.
// Where the system has no such request nothing changes.
class ShortTimeSlice {
public:
    ShortTimeSlice();
    ~ShortTimeSlice();
    ShortTimeSlice(const ShortTimeSlice&) = delete;
    ShortTimeSlice& operator=(const ShortTimeSlice&) = delete;

private:
    bool shortened_ = false;
    std::uint64_t oldSliceNs_ = 0;
};

} // namespace tavrine
