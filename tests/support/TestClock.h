// A clock for tests: never touches the machine's clock, records every set.
#pragma once

#include "core/rtl/DateTime.h"
#include "core/system/Clock.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace tavrine::test {

// The tick and the boot clock run from the real boot clock `speed` times as fast (0: frozen, but
// every read of the boot clock lets a microsecond pass) plus whatever advance() added; the tick
// starts at a chosen value. The system clock runs with them, as a real one does: it starts at
// the machine's real clock plus an offset that setWallOffsetSeconds, setWallTime and a
// successful set move.
class TestClock final : public Clock {
public:
    struct Set {
        SysTime value;
        std::int64_t atBootNs;  // real CLOCK_BOOTTIME at the set
        DateTime local() const; // the value as this machine's local time
    };

    explicit TestClock(std::uint32_t startTick = 1000, double speed = 1.0);

    std::uint32_t tickCount() const override;
    std::int64_t bootNanoseconds() const override;
    // This clock's machine never sleeps (suspends are tried in virtual time).
    std::int64_t sleptNanoseconds() const override { return 0; }
    SysTime now() const override;
    std::string set(const std::function<SysTime()>& valueNow) override;

    // Puts the system clock `seconds` away from the machine's (positive: ahead).
    void setWallOffsetSeconds(double seconds);
    // Puts the system clock at the local time `t` now.
    void setWallTime(DateTime t);
    // Moves the tick, the boot clock and the system clock forward, as if that much time had
    // passed.
    void advance(std::chrono::nanoseconds by);
    // Every later set fails with this reason (empty: sets succeed again).
    void failSetsWith(std::string reason);
    std::vector<Set> sets() const;

private:
    std::int64_t scaledRealNs() const;
    std::int64_t elapsedNs() const; // scaled real time plus advances

    std::uint32_t startTick_;
    double speed_;
    std::int64_t startRealNs_;
    SysTime startWall_;
    mutable std::mutex mutex_;
    mutable std::int64_t advancedNs_ = 0;
    std::int64_t wallOffsetNs_ = 0;
    std::string failReason_;
    std::vector<Set> sets_;
};

// The machine's real local time, for comparing with what was set.
DateTime realLocalNow();
// Whole seconds from the machine's local time now to noon of its day. A receiver and a PC clock
// both moved by them tell a time of day hours from midnight whatever the hour a test starts at:
// a test that is not about midnight never meets one, nor the longer runs around it.
double secondsToLocalNoon();
std::int64_t realBootNs();
// True within a minute of this machine's local midnight: a real-time run against a receiver that
// tells local time then asks it again past midnight, so its dialogue is longer than usual.
bool nearLocalMidnight();

} // namespace tavrine::test
