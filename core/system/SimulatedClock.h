// A wall clock that runs with the machine's but is moved only by the program: for the demo and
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
    // `base` supplies the tick; the wall clock runs with the machine's real one, starting
    // `offsetSeconds` away from it (positive: ahead). The offset is kept on the UTC time line,
    // so the simulated clock keeps local time across a change of daylight saving as a real one.
    explicit SimulatedClock(const Clock& base, double offsetSeconds = 0.0)
        : base_(base), offsetNs_(static_cast<std::int64_t>(offsetSeconds * 1e9)) {}

    std::uint32_t tickCount() const override { return base_.tickCount(); }
    std::int64_t monotonicNanoseconds() const override { return base_.monotonicNanoseconds(); }
    DateTime now() const override { return unixNsToLocalTime(unixNanosecondsNow() + offsetNs_); }
    // Moves only the simulated clock; fails only as failSetsWith says, or as the system would.
    std::string setLocalTime(const LocalTime& t) override {
        return setUnixNs(localTimeToUnixNs(t, unixNanosecondsNow() + offsetNs_), 0);
    }
    // As the system's clock: the zone's rules are read when the set is prepared, not at its
    // moment.
    PreparedSet prepareSet(DateTime t) const override {
        return {t, localTimeToUnixNs(decodeDateTimePrecise(t), unixNanosecondsNow() + offsetNs_)};
    }
    std::string setPrepared(const PreparedSet& set, std::int64_t laterNs) override {
        return setUnixNs(set.unixNs, laterNs);
    }
    double offsetSeconds() const { return static_cast<double>(offsetNs_) / 1e9; }
    void setOffsetSeconds(double seconds) { offsetNs_ = static_cast<std::int64_t>(seconds * 1e9); }
    // Every later set fails with `reason`, as a system that refuses it would; empty: sets work.
    void failSetsWith(std::string reason) { setFailure_ = std::move(reason); }

private:
    std::string setUnixNs(std::int64_t target, std::int64_t laterNs) {
        if (!setFailure_.empty()) return setFailure_;
        if (target < 0) return std::strerror(EINVAL);
        offsetNs_ = target + laterNs - unixNanosecondsNow();
        return {};
    }

    const Clock& base_;
    std::int64_t offsetNs_;
    std::string setFailure_;
};

} // namespace tavrine
