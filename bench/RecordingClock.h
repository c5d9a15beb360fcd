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
        LocalTime value;            // as the run asked for it (local time)
        std::int64_t atMonotonicNs; // real CLOCK_MONOTONIC when the set was called
        // Real CLOCK_MONOTONIC at the run's last tick or monotonic read before the set: the gap
        // to atMonotonicNs is time the run lost between deciding and setting.
        std::int64_t lastReadMonotonicNs;
    };

    explicit RecordingClock(const Clock& base, double offsetSeconds = 0.0);

    std::uint32_t tickCount() const override;
    std::int64_t monotonicNanoseconds() const override;
    DateTime now() const override;
    // Records the call and moves the offset; always succeeds.
    std::string setLocalTime(const LocalTime& t) override;
    // As the simulated clock prepares and sets; recorded as setLocalTime records.
    PreparedSet prepareSet(DateTime t) const override;
    std::string setPrepared(const PreparedSet& set, std::int64_t laterNs) override;

    // Puts the wall clock `seconds` away from base's (positive: ahead).
    void setOffsetSeconds(double seconds) { simulated_.setOffsetSeconds(seconds); }
    const std::vector<Set>& sets() const { return sets_; }

private:
    SimulatedClock simulated_;
    std::vector<Set> sets_;
    mutable std::int64_t lastReadNs_ = 0;
};

} // namespace tavrine::bench
