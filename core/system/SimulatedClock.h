// A wall clock that runs with the machine's but is moved only by the program: for the demo and
// the simulated builds, which must never change the machine's real clock.
#pragma once

#include "core/system/Clock.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace tavrine {

class SimulatedClock final : public Clock {
public:
    // `base` supplies the tick and the real time; `offsetSeconds` is where the simulated wall
    // clock starts relative to it (positive: ahead).
    explicit SimulatedClock(const Clock& base, double offsetSeconds = 0.0)
        : base_(base), offsetDays_(offsetSeconds / 86400.0) {}

    std::uint32_t tickCount() const override { return base_.tickCount(); }
    std::int64_t monotonicNanoseconds() const override { return base_.monotonicNanoseconds(); }
    DateTime now() const override { return DateTime{base_.now().days + offsetDays_}; }
    // Moves only the simulated clock; fails only as failSetsWith says.
    std::string setLocalTime(const LocalTime& t) override {
        if (!setFailure_.empty()) return setFailure_;
        // Refuses what the real clock cannot hold, with the reason the system gives.
        if (localTimeToUnixNs(t) < 0) return std::strerror(EINVAL);
        offsetDays_ = toDateTime(t).days - base_.now().days;
        return {};
    }
    double offsetSeconds() const { return offsetDays_ * 86400.0; }
    void setOffsetSeconds(double seconds) { offsetDays_ = seconds / 86400.0; }
    // Every later set fails with `reason`, as a system that refuses it would; empty: sets work.
    void failSetsWith(std::string reason) { setFailure_ = std::move(reason); }

private:
    const Clock& base_;
    double offsetDays_;
    std::string setFailure_;
};

} // namespace tavrine
