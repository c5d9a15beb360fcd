#include "bench/BaselineClock.h"

#include <ctime>

namespace tavrine::bench {

std::int64_t BaselineClock::monotonicNanoseconds() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::int64_t ns = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    return (ns - phaseNs_) / StepNs * StepNs + phaseNs_;
}

std::uint32_t BaselineClock::tickCount() const {
    return static_cast<std::uint32_t>(monotonicNanoseconds() / 1'000'000);
}

DateTime BaselineClock::now() const {
    return systemClock().now();
}

std::string BaselineClock::setLocalTime(const LocalTime&) {
    return "the baseline clock only reads";
}

} // namespace tavrine::bench
