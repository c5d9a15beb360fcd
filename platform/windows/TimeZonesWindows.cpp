// Zone conversions with the system's time-zone rules (the registry's zones, found by their key
// names, and this machine's own), each year's rules as the classic conversions take them. Names of
// the tz database are mapped for the zones a receiver is likely to keep; a Windows zone name
// ("Tokyo Standard Time") is taken as it is.
#include "core/system/TimeZones.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <cwctype>

namespace tavrine {
namespace {

constexpr std::int64_t UnixEpochIn100Ns = 116444736000000000;

struct ZoneName {
    const char* tz;
    const wchar_t* windows;
};

// From the tz names to the Windows zones that keep the same rules.
constexpr ZoneName KnownZones[] = {
    {"Asia/Tokyo", L"Tokyo Standard Time"},
    {"Japan", L"Tokyo Standard Time"},
    {"UTC", L"UTC"},
    {"Etc/UTC", L"UTC"},
    {"Etc/GMT", L"UTC"},
    {"Asia/Seoul", L"Korea Standard Time"},
    {"Asia/Shanghai", L"China Standard Time"},
    {"Asia/Hong_Kong", L"China Standard Time"},
    {"Asia/Taipei", L"Taipei Standard Time"},
    {"Asia/Singapore", L"Singapore Standard Time"},
    {"Europe/London", L"GMT Standard Time"},
    {"Europe/Berlin", L"W. Europe Standard Time"},
    {"Europe/Paris", L"Romance Standard Time"},
    {"America/New_York", L"Eastern Standard Time"},
    {"America/Chicago", L"Central Standard Time"},
    {"America/Denver", L"Mountain Standard Time"},
    {"America/Los_Angeles", L"Pacific Standard Time"},
    {"Pacific/Honolulu", L"Hawaiian Standard Time"},
    {"Australia/Sydney", L"AUS Eastern Standard Time"},
    {"Australia/Lord_Howe", L"Lord Howe Standard Time"},
};

bool sameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return i == a.size() && b[i] == L'\0';
}

// The zone of that name, if the system has one.
bool findZone(const std::string& zone, DYNAMIC_TIME_ZONE_INFORMATION& found) {
    std::wstring key = win::widen(zone);
    for (const ZoneName& known : KnownZones) {
        if (zone == known.tz) {
            key = known.windows;
            break;
        }
    }
    for (DWORD index = 0;; ++index) {
        DYNAMIC_TIME_ZONE_INFORMATION candidate{};
        if (EnumDynamicTimeZoneInformation(index, &candidate) != ERROR_SUCCESS) return false;
        if (sameIgnoringCase(key, candidate.TimeZoneKeyName)) {
            found = candidate;
            return true;
        }
    }
}

// The rules of `zone` ("local": this machine's) for `year`, in the form the classic conversions
// take.
bool rulesFor(const std::string& zone, WORD year, TIME_ZONE_INFORMATION& rules) {
    if (isLocalZone(zone)) return GetTimeZoneInformationForYear(year, nullptr, &rules);
    DYNAMIC_TIME_ZONE_INFORMATION info{};
    return findZone(zone, info) && GetTimeZoneInformationForYear(year, &info, &rules);
}

std::int64_t unitsOf(const SYSTEMTIME& st) {
    FILETIME ft{};
    if (!SystemTimeToFileTime(&st, &ft)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

SYSTEMTIME systemTimeOf(std::int64_t units) {
    const auto u = static_cast<std::uint64_t>(units);
    const FILETIME ft{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
    SYSTEMTIME st{};
    FileTimeToSystemTime(&ft, &st);
    return st;
}

bool sameWallTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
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
    DYNAMIC_TIME_ZONE_INFORMATION found{};
    return isLocalZone(zone) || findZone(zone, found);
}

std::optional<SysTime> zoneWallToInstant(const LocalTime& wall, const std::string& zone,
                                         std::optional<SysTime> nearTo) {
    if (!isValidDate(wall.year, wall.month, wall.day) || wall.hour > 23 || wall.minute > 59 ||
        wall.second > 59)
        return std::nullopt;
    SYSTEMTIME there{};
    there.wYear = static_cast<WORD>(wall.year);
    there.wMonth = static_cast<WORD>(wall.month);
    there.wDay = static_cast<WORD>(wall.day);
    there.wHour = static_cast<WORD>(wall.hour);
    there.wMinute = static_cast<WORD>(wall.minute);
    there.wSecond = static_cast<WORD>(wall.second);
    const std::int64_t asIfUtc = unitsOf(there);
    TIME_ZONE_INFORMATION rules{};
    if (asIfUtc < 0 || !rulesFor(zone, there.wYear, rules)) return std::nullopt;
    // The wall time read with each of the zone's offsets (UTC = wall + bias), kept where the
    // zone's rules give that same wall time back: once, twice (the repeated hour) or never (the
    // skipped one).
    std::optional<std::int64_t> found;
    int matches = 0;
    const std::int64_t nearUnits = toUnixNs(nearTo.value_or(SysTime{})) / 100 + UnixEpochIn100Ns;
    for (LONG bias : {rules.Bias + rules.StandardBias, rules.Bias + rules.DaylightBias}) {
        const std::int64_t units = asIfUtc + std::int64_t{bias} * 600000000;
        const SYSTEMTIME utc = systemTimeOf(units);
        SYSTEMTIME back{};
        if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &back) || !sameWallTime(back, there))
            continue;
        if (found && *found != units) ++matches;
        if (!found || std::llabs(units - nearUnits) < std::llabs(*found - nearUnits)) found = units;
    }
    // What an instant holds (nanoseconds in 64 bits either side of 1970).
    constexpr std::int64_t Span = (INT64_MAX / 1000000000 - 1) * 10000000;
    if (!found || *found < UnixEpochIn100Ns - Span || *found > UnixEpochIn100Ns + Span ||
        (matches > 0 && !nearTo))
        return std::nullopt;
    return fromUnixNs((*found - UnixEpochIn100Ns) * 100 + wall.nanosecond);
}

LocalTime zoneWallTime(SysTime t, const std::string& zone) {
    const std::int64_t ns = toUnixNs(t);
    const std::int64_t nsInSecond = ((ns % 1000000000) + 1000000000) % 1000000000;
    const SYSTEMTIME utc = systemTimeOf((ns - nsInSecond) / 100 + UnixEpochIn100Ns);
    SYSTEMTIME wall = utc;
    TIME_ZONE_INFORMATION rules{};
    if (rulesFor(zone, utc.wYear, rules)) SystemTimeToTzSpecificLocalTime(&rules, &utc, &wall);
    LocalTime result;
    result.year = wall.wYear;
    result.month = wall.wMonth;
    result.dayOfWeek = wall.wDayOfWeek;
    result.day = wall.wDay;
    result.hour = wall.wHour;
    result.minute = wall.wMinute;
    result.second = wall.wSecond;
    result.nanosecond = static_cast<std::int32_t>(nsInSecond);
    return result;
}

DateTime localDateTime(SysTime t) {
    return toDateTime(zoneWallTime(t, "local"));
}

} // namespace tavrine
