// The real clocks: CLOCK_MONOTONIC for the tick, CLOCK_REALTIME in the local zone for the wall
// clock.
#include "core/system/Clock.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace tavrine {
namespace {

class PosixClock final : public Clock {
public:
    std::uint32_t tickCount() const override {
        return static_cast<std::uint32_t>(monotonicNanoseconds() / 1000000);
    }

    std::int64_t monotonicNanoseconds() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    DateTime now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, static_cast<std::int32_t>(ts.tv_nsec));
    }

    std::string setLocalTime(const LocalTime& t) override {
        std::int64_t ns = localTimeToUnixNs(t);
        // What clock_settime says of a time it cannot hold.
        if (ns < 0) return std::strerror(EINVAL);
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (clock_settime(CLOCK_REALTIME, &ts) != 0) return std::strerror(errno);
        return {};
    }
};

} // namespace

std::int64_t localTimeToUnixNs(const LocalTime& t) {
    tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    // The system clock holds nanoseconds since 1970 in 64 bits: from 1970 to April 2262.
    constexpr std::int64_t LastSecond = INT64_MAX / 1000000000 - 1;
    if (seconds < 0 || static_cast<std::int64_t>(seconds) > LastSecond) return -1;
    return static_cast<std::int64_t>(seconds) * 1000000000 + t.nanosecond;
}

Clock& systemClock() {
    static PosixClock clock;
    return clock;
}

} // namespace tavrine
