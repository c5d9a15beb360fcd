#include "bench/RecordingClock.h"

#include <ctime>

namespace tavrine::bench {
namespace {

std::int64_t realMonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

RecordingClock::RecordingClock(const Clock& base, double offsetSeconds)
    : simulated_(base, offsetSeconds) {}

std::uint32_t RecordingClock::tickCount() const {
    const std::uint32_t tick = simulated_.tickCount();
    lastReadNs_ = realMonotonicNs();
    return tick;
}

std::int64_t RecordingClock::monotonicNanoseconds() const {
    const std::int64_t ns = simulated_.monotonicNanoseconds();
    lastReadNs_ = realMonotonicNs();
    return ns;
}

DateTime RecordingClock::now() const {
    return simulated_.now();
}

std::string RecordingClock::setLocalTime(const LocalTime& t) {
    // Taken first: the instant a real set would begin.
    sets_.push_back({t, realMonotonicNs(), lastReadNs_});
    return simulated_.setLocalTime(t);
}

Clock::PreparedSet RecordingClock::prepareSet(DateTime t) const {
    return simulated_.prepareSet(t);
}

std::string RecordingClock::setPrepared(const PreparedSet& set, std::int64_t laterNs) {
    const std::int64_t at = realMonotonicNs();
    const double laterDays = static_cast<double>(laterNs) / 1e9 * OneSecond;
    sets_.push_back({decodeDateTimePrecise(DateTime{set.local.days + laterDays}), at, lastReadNs_});
    return simulated_.setPrepared(set, laterNs);
}

} // namespace tavrine::bench
