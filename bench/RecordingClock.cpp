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
    : base_(base), offsetDays_(offsetSeconds / 86400.0) {}

std::uint32_t RecordingClock::tickCount() const {
    const std::uint32_t tick = base_.tickCount();
    lastReadNs_ = realMonotonicNs();
    return tick;
}

std::int64_t RecordingClock::monotonicNanoseconds() const {
    const std::int64_t ns = base_.monotonicNanoseconds();
    lastReadNs_ = realMonotonicNs();
    return ns;
}

DateTime RecordingClock::now() const {
    return DateTime{base_.now().days + offsetDays_};
}

std::string RecordingClock::setLocalTime(const LocalTime& t) {
    // Taken first: the instant a real set would begin.
    sets_.push_back({t, realMonotonicNs(), lastReadNs_});
    offsetDays_ = toDateTime(t).days - base_.now().days;
    return {};
}

} // namespace tavrine::bench
