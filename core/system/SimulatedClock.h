// A system clock that runs with the machine's but is moved only by the program: for the demo and
// the simulated builds, which must never change the machine's real clock.
#pragma once

#include "core/system/Clock.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavrine {

class SimulatedClock final : public Clock {
public:
    // `base` supplies the tick and the boot clock; the system clock runs with the machine's real
    // one, starting `offsetSeconds` away from it (positive: ahead). The offset lies on the UTC
    // line, so local time follows every change of summer time as a real clock's does.
    explicit SimulatedClock(const Clock& base, double offsetSeconds = 0.0)
        : base_(base), offsetNs_(static_cast<std::int64_t>(offsetSeconds * 1e9)) {}

    std::uint32_t tickCount() const override { return base_.tickCount(); }
    std::int64_t bootNanoseconds() const override { return base_.bootNanoseconds(); }
    std::int64_t sleptNanoseconds() const override { return base_.sleptNanoseconds(); }
    SysTime now() const override { return realTimeNow() + std::chrono::nanoseconds{offsetNs_}; }
    // Moves only the simulated clock; fails only as failSetsWith says, or as the system would.
    std::string set(const std::function<SysTime()>& valueNow) override {
        if (!setFailure_.empty()) return setFailure_;
        const SysTime value = valueNow();
        if (toUnixNs(value) < 0) return std::strerror(EINVAL);
        offsetNs_ = (value - realTimeNow()).count();
        return {};
    }
    double offsetSeconds() const { return static_cast<double>(offsetNs_) / 1e9; }
    void setOffsetSeconds(double seconds) { offsetNs_ = static_cast<std::int64_t>(seconds * 1e9); }
    // Every later set fails with `reason`, as a system that refuses it would; empty: sets work.
    void failSetsWith(std::string reason) { setFailure_ = std::move(reason); }

private:
    const Clock& base_;
    std::int64_t offsetNs_;
    std::string setFailure_;
};

} // namespace tavrine
