/*
 * Rounds the boot clock down to a 15.625 ms grid and takes the tick from it, while the wall clock
 * passes through unstepped.
 */
#include "bench/BaselineClock.h"

#include <ctime>

namespace tavrine::bench {

std::int64_t BaselineClock::bootNanoseconds() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const std::int64_t ns = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    // With phase 0, 20,000,000 ns becomes 15,625,000 ns, so the tick reads 15.
    return (ns - phaseNs_) / StepNs * StepNs + phaseNs_;
}

std::uint32_t BaselineClock::tickCount() const {
    return static_cast<std::uint32_t>(bootNanoseconds() / 1'000'000);
}

SysTime BaselineClock::now() const {
    return realTimeNow();
}

std::string BaselineClock::set(const std::function<SysTime()>&) {
    return "the baseline clock only reads";
}

} // namespace tavrine::bench
