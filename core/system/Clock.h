// The machine's clocks, as a synchronisation run sees them.
#pragma once

#include "core/system/Instant.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tavrine {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of the boot clock (below); wraps to 0 after 2^32 ms (about 49.7 days).
    virtual std::uint32_t tickCount() const = 0;
    // Nanoseconds since an arbitrary start on a clock that never steps and keeps counting while
    // the machine sleeps (Linux CLOCK_BOOTTIME): waits and lateness are measured on it, so that a
    // suspend in the middle of a run counts as the time it took.
    virtual std::int64_t bootNanoseconds() const = 0;
    // Nanoseconds the machine has spent suspended since it started (Linux: CLOCK_BOOTTIME less
    // CLOCK_MONOTONIC): a change of it during a run says the machine slept, however well or badly
    // the sleep was measured.
    virtual std::int64_t sleptNanoseconds() const = 0;
    // The system clock now, as an instant on the UTC line.
    virtual SysTime now() const = 0;
    // Moves the system clock to the value `valueNow` gives for the moment of the set. The backend
    // first makes ready what the set needs (rights, conversions), then calls `valueNow` right
    // before the system call, so the value covers every delay up to it. Empty on success, else
    // the system's reason in words.
    virtual std::string set(const std::function<SysTime()>& valueNow) = 0;
};

// The real clocks of this machine. Only the shipped program may use it.
Clock& systemClock();

// This machine's real-time clock now.
SysTime realTimeNow();

} // namespace tavrine
