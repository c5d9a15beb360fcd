// The real clocks: CLOCK_BOOTTIME for the tick and the waits (it counts a suspend), less
// CLOCK_MONOTONIC for the time asleep, and CLOCK_REALTIME, the UTC line, for the system clock.
#include "core/system/Clock.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace tavrine {
namespace {

std::int64_t nanosecondsOf(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class PosixClock final : public Clock {
public:
    std::uint32_t tickCount() const override {
        return static_cast<std::uint32_t>(bootNanoseconds() / 1000000);
    }

    std::int64_t bootNanoseconds() const override { return nanosecondsOf(CLOCK_BOOTTIME); }

    std::int64_t sleptNanoseconds() const override {
        return nanosecondsOf(CLOCK_BOOTTIME) - nanosecondsOf(CLOCK_MONOTONIC);
    }

    SysTime now() const override { return realTimeNow(); }

    std::string set(const std::function<SysTime()>& valueNow) override {
        const std::int64_t ns = toUnixNs(valueNow());
        // What clock_settime says of a time it cannot hold.
        if (ns < 0) return std::strerror(EINVAL);
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (clock_settime(CLOCK_REALTIME, &ts) != 0) return std::strerror(errno);
        return {};
    }
};

} // namespace

SysTime realTimeNow() {
    return fromUnixNs(nanosecondsOf(CLOCK_REALTIME));
}

Clock& systemClock() {
    static PosixClock clock;
    return clock;
}

} // namespace tavrine
