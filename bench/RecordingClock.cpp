/*
 * Passes reads on to a simulated clock and stamps tick and boot-clock reads with the real boot
 * time, so that each set is stored with the last such read before it. Wall-clock reads leave the
 * stamp alone.
 */
#include "bench/RecordingClock.h"

#include <ctime>

namespace tavrine::bench {
namespace {

std::int64_t realBootNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

RecordingClock::RecordingClock(const Clock& base, double offsetSeconds)
    : simulated_(base, offsetSeconds) {}

std::uint32_t RecordingClock::tickCount() const {
    const std::uint32_t tick = simulated_.tickCount();
    lastReadNs_ = realBootNs();
    return tick;
}

std::int64_t RecordingClock::bootNanoseconds() const {
    const std::int64_t ns = simulated_.bootNanoseconds();
    lastReadNs_ = realBootNs();
    return ns;
}

SysTime RecordingClock::now() const {
    return simulated_.now();
}

std::string RecordingClock::set(const std::function<SysTime()>& valueNow) {
    return simulated_.set([&] {
        // Copied before valueNow runs, because a tick or boot-clock read inside it would overwrite
        // lastReadNs_.
        const std::int64_t lastRead = lastReadNs_;
        const SysTime value = valueNow();
        // Taken right after the value: the instant a real set would begin.
        sets_.push_back({value, realBootNs(), lastRead});
        return value;
    });
}

} // namespace tavrine::bench
