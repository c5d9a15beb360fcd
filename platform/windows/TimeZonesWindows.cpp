// Zone conversions with the system's time-zone rules (the registry's zones, found by their key
// names). Names of the tz database are mapped for the zones a receiver is likely to keep; a
// Windows zone name ("Tokyo Standard Time") is taken as it is.
#include "core/system/TimeZones.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <cwctype>

namespace tavrine {
namespace {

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
};

bool sameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return i == a.size() && b[i] == L'\0';
}

// The system's zone of that name, if it has one.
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

} // namespace

bool isLocalZone(const std::string& zone) {
    if (zone.empty()) return true;
    std::string lower;
    for (char c : zone)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "local";
}

bool isKnownTimeZone(const std::string& zone) {
    if (isLocalZone(zone)) return true;
    DYNAMIC_TIME_ZONE_INFORMATION found{};
    return findZone(zone, found);
}

std::optional<DateTime> zoneTimeToLocal(DateTime wall, const std::string& zone) {
    if (isLocalZone(zone)) return wall;
    DYNAMIC_TIME_ZONE_INFORMATION info{};
    if (!findZone(zone, info)) return std::nullopt;
    // To the millisecond: a whole second must not turn into the end of the one before.
    const LocalTime t = decodeDateTime(wall);
    SYSTEMTIME there{};
    there.wYear = static_cast<WORD>(t.year);
    there.wMonth = static_cast<WORD>(t.month);
    there.wDay = static_cast<WORD>(t.day);
    there.wHour = static_cast<WORD>(t.hour);
    there.wMinute = static_cast<WORD>(t.minute);
    there.wSecond = static_cast<WORD>(t.second);
    // That zone's rules for that year, in the form the classic conversions take.
    TIME_ZONE_INFORMATION rules{};
    SYSTEMTIME utc{};
    SYSTEMTIME back{};
    if (!GetTimeZoneInformationForYear(there.wYear, &info, &rules) ||
        !TzSpecificLocalTimeToSystemTime(&rules, &there, &utc) ||
        !SystemTimeToTzSpecificLocalTime(&rules, &utc, &back))
        return std::nullopt;
    // A time that the zone skips does not exist there.
    if (back.wHour != there.wHour || back.wMinute != there.wMinute || back.wDay != there.wDay)
        return std::nullopt;
    SYSTEMTIME local{};
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
    return encodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                          local.wSecond, t.nanosecond);
}

} // namespace tavrine
