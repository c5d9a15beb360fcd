// A clock for tests: never touches the machine's clock, records every set.
#pragma once

#include "core/system/Clock.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tavrine::test {

// The tick and the monotonic clock run from the real monotonic clock `speed` times as fast
// (0: frozen, but every read of the monotonic clock lets a microsecond pass) plus whatever
// advance() added; the tick starts at a chosen value. The wall clock
// runs with the real clock at `speed` but ignores advance(), so a test with a frozen clock
// controls `Now` exactly; it starts at the machine's local time plus an offset that
// setWallOffsetSeconds, setWallTime and a successful set move.
class TestClock final : public Clock {
public:
    struct Set {
        LocalTime value;
        std::int64_t atMonotonicNs; // real CLOCK_MONOTONIC at the set
    };

    explicit TestClock(std::uint32_t startTick = 1000, double speed = 1.0);

    std::uint32_t tickCount() const override;
    std::int64_t monotonicNanoseconds() const override;
    DateTime now() const override;
    std::string setLocalTime(const LocalTime& t) override;

    // Puts the wall clock `seconds` away from the machine's (positive: ahead).
    void setWallOffsetSeconds(double seconds);
    // Puts the wall clock at `t` now.
    void setWallTime(DateTime t);
    // Moves the tick and the monotonic clock forward, as if that much time had passed.
    void advance(std::chrono::nanoseconds by);
    // Every later set fails with this reason (empty: sets succeed again).
    void failSetsWith(std::string reason);
    std::vector<Set> sets() const;

private:
    std::int64_t scaledRealNs() const;
    std::int64_t elapsedNs() const; // scaled real time plus advances
    double wallElapsedDays() const;

    std::uint32_t startTick_;
    double speed_;
    std::int64_t startRealNs_;
    DateTime startWall_;
    mutable std::mutex mutex_;
    mutable std::int64_t advancedNs_ = 0;
    double wallOffsetDays_ = 0.0;
    std::string failReason_;
    std::vector<Set> sets_;
};

// The machine's real local time, for comparing with what was set.
DateTime realLocalNow();
// Seconds that move the machine's local time `hours` towards noon: a time shifted by them keeps
// today's date whatever the hour a test runs at.
double hoursTowardsNoonSeconds(int hours);
std::int64_t realMonotonicNs();

} // namespace tavrine::test
