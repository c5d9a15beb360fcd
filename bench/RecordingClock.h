// A clock for benchmarks: reads another clock, records every set and never sets the real one.
#pragma once

#include "core/system/SimulatedClock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrine::bench {

// A simulated clock over `base` (a set moves only its offset, as on a machine whose clock was
// really set) that records each set and when the run last read the clock. One thread only.
class RecordingClock final : public Clock {
public:
    struct Set {
        SysTime value;         // as the run set it
        std::int64_t atBootNs; // real CLOCK_BOOTTIME when the value was taken
        // Real CLOCK_BOOTTIME at the run's last tick or boot-clock read before the set: the gap
        // to atBootNs is time the run lost between deciding and setting.
        std::int64_t lastReadBootNs;
    };

    explicit RecordingClock(const Clock& base, double offsetSeconds = 0.0);

    std::uint32_t tickCount() const override;
    std::int64_t bootNanoseconds() const override;
    std::int64_t sleptNanoseconds() const override { return simulated_.sleptNanoseconds(); }
    SysTime now() const override;
    // Records the set and moves the offset; always succeeds.
    std::string set(const std::function<SysTime()>& valueNow) override;

    // Puts the wall clock `seconds` away from base's (positive: ahead).
    void setOffsetSeconds(double seconds) { simulated_.setOffsetSeconds(seconds); }
    const std::vector<Set>& sets() const { return sets_; }

private:
    SimulatedClock simulated_;
    std::vector<Set> sets_;
    mutable std::int64_t lastReadNs_ = 0;
};

} // namespace tavrine::bench
