// Zones of the system's database through Howard Hinnant's tz library (it reads the zone files
// itself and never touches the process's TZ, so it is safe from any thread); this machine's own
// zone through the C library, which follows TZ as every other program here does.
#include "core/system/TimeZones.h"

#include <date/tz.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace tavrine {
namespace {

using namespace std::chrono;

// An instant is nanoseconds since 1970 in 64 bits: from 1677 to April 2262. (The system clock
// itself refuses anything before 1970 when it is set.)
bool holdable(sys_seconds t) {
    constexpr std::int64_t LastSecond = INT64_MAX / 1000000000 - 1;
    return t.time_since_epoch().count() >= -LastSecond &&
           t.time_since_epoch().count() <= LastSecond;
}

const date::time_zone* namedZone(const std::string& zone) {
    // A name of the database, not a path that leads out of it.
    if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string::npos) return nullptr;
    try {
        return date::locate_zone(zone);
    } catch (const std::exception&) {
        return nullptr;
    }
}

date::local_seconds wallSeconds(const LocalTime& t) {
    return date::local_days{date::year{t.year} / t.month / t.day} + hours{t.hour} +
           minutes{t.minute} + seconds{t.second};
}

std::optional<sys_seconds> namedWallToInstant(const LocalTime& wall, const date::time_zone& zone,
                                              std::optional<SysTime> near) {
    const date::local_seconds local = wallSeconds(wall);
    const date::local_info info = zone.get_info(local);
    switch (info.result) {
    case date::local_info::unique:
        return sys_seconds{local.time_since_epoch()} - info.first.offset;
    case date::local_info::ambiguous: {
        if (!near) return std::nullopt;
        const sys_seconds first = sys_seconds{local.time_since_epoch()} - info.first.offset;
        const sys_seconds second = sys_seconds{local.time_since_epoch()} - info.second.offset;
        return abs(first - *near) <= abs(second - *near) ? first : second;
    }
    default:
        return std::nullopt;
    }
}

// The same with the C library's idea of this machine's zone: mktime under each daylight-saving
// flag tells whether the wall time exists once, twice or not at all.
std::optional<sys_seconds> localWallToInstant(const LocalTime& t, std::optional<SysTime> near) {
    auto secondsWith = [&](int isDst, bool& exact) {
        std::tm local{};
        local.tm_year = t.year - 1900;
        local.tm_mon = t.month - 1;
        local.tm_mday = t.day;
        local.tm_hour = t.hour;
        local.tm_min = t.minute;
        local.tm_sec = t.second;
        local.tm_isdst = isDst;
        const std::time_t count = std::mktime(&local);
        // mktime moves a time given with the wrong daylight-saving flag by an hour.
        exact = local.tm_hour == t.hour && local.tm_min == t.minute && local.tm_mday == t.day;
        return sys_seconds{seconds{static_cast<std::int64_t>(count)}};
    };
    bool exactStandard = false, exactDaylight = false;
    const sys_seconds standard = secondsWith(0, exactStandard);
    const sys_seconds daylight = secondsWith(1, exactDaylight);
    if (exactStandard && exactDaylight && standard != daylight) {
        if (!near) return std::nullopt;
        return abs(standard - *near) <= abs(daylight - *near) ? standard : daylight;
    }
    if (exactStandard || exactDaylight) return exactStandard ? standard : daylight;
    return std::nullopt;
}

} // namespace

bool isLocalZone(const std::string& zone) {
    if (zone.empty()) return true;
    std::string lower;
    for (char c : zone)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "local";
}

bool isKnownTimeZone(const std::string& zone) {
    return isLocalZone(zone) || namedZone(zone) != nullptr;
}

std::optional<SysTime> zoneWallToInstant(const LocalTime& wall, const std::string& zone,
                                         std::optional<SysTime> near) {
    if (!isValidDate(wall.year, wall.month, wall.day) || wall.hour > 23 || wall.minute > 59 ||
        wall.second > 59)
        return std::nullopt;
    std::optional<sys_seconds> whole;
    if (isLocalZone(zone)) {
        whole = localWallToInstant(wall, near);
    } else if (const date::time_zone* named = namedZone(zone)) {
        whole = namedWallToInstant(wall, *named, near);
    }
    if (!whole || !holdable(*whole)) return std::nullopt;
    return SysTime{*whole} + nanoseconds{wall.nanosecond};
}

LocalTime zoneWallTime(SysTime t, const std::string& zone) {
    const auto whole = floor<seconds>(t);
    date::local_seconds wall{whole.time_since_epoch()};
    if (isLocalZone(zone)) {
        const auto count = static_cast<std::time_t>(whole.time_since_epoch().count());
        std::tm local{};
        localtime_r(&count, &local);
        wall += seconds{local.tm_gmtoff};
    } else if (const date::time_zone* named = namedZone(zone)) {
        wall = named->to_local(whole);
    }
    const auto day = floor<date::days>(wall);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<seconds> time{wall - day};
    LocalTime result;
    result.year = static_cast<int>(ymd.year());
    result.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    result.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    result.dayOfWeek = static_cast<int>(date::weekday{day}.c_encoding());
    result.hour = static_cast<int>(time.hours().count());
    result.minute = static_cast<int>(time.minutes().count());
    result.second = static_cast<int>(time.seconds().count());
    result.nanosecond = static_cast<std::int32_t>((t - whole).count());
    return result;
}

DateTime localDateTime(SysTime t) {
    return toDateTime(zoneWallTime(t, "local"));
}

} // namespace tavrine
