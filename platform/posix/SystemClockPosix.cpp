// The real clocks: CLOCK_MONOTONIC for the tick, CLOCK_REALTIME in the local zone for the wall
// clock.
#include "core/system/Clock.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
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

    DateTime now() const override { return unixNsToLocalTime(unixNanosecondsNow()); }

    std::string setLocalTime(const LocalTime& t) override {
        return setUnixNs(localTimeToUnixNs(t, unixNanosecondsNow()));
    }

    // mktime reads the zone's file (at least a stat of /etc/localtime) on every call: done here,
    // before the moment of the set.
    PreparedSet prepareSet(DateTime t) const override {
        return {t, localTimeToUnixNs(decodeDateTimePrecise(t), unixNanosecondsNow())};
    }

    std::string setPrepared(const PreparedSet& set, std::int64_t laterNs) override {
        return setUnixNs(set.unixNs < 0 ? -1 : set.unixNs + laterNs);
    }

private:
    static std::string setUnixNs(std::int64_t ns) {
        // What clock_settime says of a time it cannot hold.
        if (ns < 0) return std::strerror(EINVAL);
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        if (clock_settime(CLOCK_REALTIME, &ts) != 0) return std::strerror(errno);
        return {};
    }
};

} // namespace

std::int64_t localTimeToUnixNs(const LocalTime& t, std::int64_t nearUnixNs) {
    auto secondsWith = [&](int isDst, bool& exact) {
        tm local{};
        local.tm_year = t.year - 1900;
        local.tm_mon = t.month - 1;
        local.tm_mday = t.day;
        local.tm_hour = t.hour;
        local.tm_min = t.minute;
        local.tm_sec = t.second;
        local.tm_isdst = isDst;
        const time_t seconds = mktime(&local);
        // mktime moves a time given with the wrong daylight-saving flag by an hour.
        exact = local.tm_hour == t.hour && local.tm_min == t.minute && local.tm_mday == t.day;
        return static_cast<std::int64_t>(seconds);
    };
    bool exactStandard = false, exactDaylight = false, exactAny = false;
    const std::int64_t standard = secondsWith(0, exactStandard);
    const std::int64_t daylight = secondsWith(1, exactDaylight);
    // A time the change to summer time skipped: as the C library moves it, forward.
    std::int64_t seconds = secondsWith(-1, exactAny);
    if (exactStandard && exactDaylight && standard != daylight) {
        // The hour that the return to standard time repeats: the reading nearer the clock's own.
        const std::int64_t near = nearUnixNs / 1000000000;
        seconds = std::llabs(standard - near) <= std::llabs(daylight - near) ? standard : daylight;
    } else if (exactStandard || exactDaylight) {
        seconds = exactStandard ? standard : daylight;
    }
    // The system clock holds nanoseconds since 1970 in 64 bits: from 1970 to April 2262.
    constexpr std::int64_t LastSecond = INT64_MAX / 1000000000 - 1;
    if (seconds < 0 || seconds > LastSecond) return -1;
    return seconds * 1000000000 + t.nanosecond;
}

std::int64_t unixNanosecondsNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

DateTime unixNsToLocalTime(std::int64_t unixNs) {
    const std::int64_t nsInSecond = ((unixNs % 1000000000) + 1000000000) % 1000000000;
    const time_t seconds = static_cast<time_t>((unixNs - nsInSecond) / 1000000000);
    tm local{};
    localtime_r(&seconds, &local);
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<std::int32_t>(nsInSecond));
}

Clock& systemClock() {
    static PosixClock clock;
    return clock;
}

} // namespace tavrine
