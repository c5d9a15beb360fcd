// The real clocks on Windows: GetTickCount for the tick, QueryPerformanceCounter for the precise
// monotonic clock, the precise system time in the local zone for the wall clock, and SetLocalTime
// (or SetSystemTime for a set prepared ahead) with the right to change the system time enabled
// for just that call.
#include "core/system/Clock.h"

#include "platform/windows/SystemTimePrivilege.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace tavrine {
namespace {

// 100-nanosecond units between 1601-01-01 (FILETIME) and 1970-01-01 (Unix).
constexpr std::int64_t UnixEpochIn100Ns = 116444736000000000;

std::int64_t fileTimeUnits(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

std::int64_t unitsToUnixNs(std::int64_t units) {
    return (units - UnixEpochIn100Ns) * 100;
}

FILETIME unixNsToFileTime(std::int64_t unixNs) {
    const auto units = static_cast<std::uint64_t>(unixNs / 100 + UnixEpochIn100Ns);
    return {static_cast<DWORD>(units & 0xFFFFFFFFu), static_cast<DWORD>(units >> 32)};
}

SYSTEMTIME toSystemTime(const LocalTime& t) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDayOfWeek = static_cast<WORD>(t.dayOfWeek);
    st.wDay = static_cast<WORD>(t.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    // SYSTEMTIME counts whole milliseconds.
    st.wMilliseconds = static_cast<WORD>(t.nanosecond / 1000000);
    return st;
}

class WindowsClock final : public Clock {
public:
    WindowsClock() { QueryPerformanceFrequency(&frequency_); }

    std::uint32_t tickCount() const override { return GetTickCount(); }

    std::int64_t monotonicNanoseconds() const override {
        LARGE_INTEGER count{};
        QueryPerformanceCounter(&count);
        const std::int64_t f = frequency_.QuadPart;
        // In two parts, so that a counter running for years does not overflow the product.
        return count.QuadPart / f * 1000000000 + count.QuadPart % f * 1000000000 / f;
    }

    DateTime now() const override { return unixNsToLocalTime(unixNanosecondsNow()); }

    std::string setLocalTime(const LocalTime& t) override {
        win::SystemTimePrivilege privilege;
        if (!privilege.enabled()) return privilege.failure();
        const SYSTEMTIME st = toSystemTime(t);
        if (!SetLocalTime(&st)) return win::systemMessage(GetLastError());
        return {};
    }

    // The zone's rules are read here, before the moment of the set, which then hands the system
    // a UTC time (SetSystemTime): nothing is left to convert. It also takes a time that the
    // change to or from summer time moves by the rules of the new time, not of the present one
    // as SetLocalTime does.
    PreparedSet prepareSet(DateTime t) const override {
        return {t, localTimeToUnixNs(decodeDateTimePrecise(t), unixNanosecondsNow())};
    }

    std::string setPrepared(const PreparedSet& set, std::int64_t laterNs) override {
        win::SystemTimePrivilege privilege;
        if (!privilege.enabled()) return privilege.failure();
        if (set.unixNs < 0) return win::systemMessage(ERROR_INVALID_PARAMETER);
        const FILETIME ft = unixNsToFileTime(set.unixNs + laterNs);
        SYSTEMTIME utc{};
        if (!FileTimeToSystemTime(&ft, &utc) || !SetSystemTime(&utc))
            return win::systemMessage(GetLastError());
        return {};
    }

private:
    LARGE_INTEGER frequency_{};
};

} // namespace

namespace {

// The UTC instant of `local` read with the zone's bias `biasMinutes` (UTC = local + bias), and
// whether the zone's rules give that same local time back for it.
bool utcWithBias(const SYSTEMTIME& local, LONG biasMinutes, std::int64_t& unixNs) {
    FILETIME asIfUtc{};
    if (!SystemTimeToFileTime(&local, &asIfUtc)) return false;
    unixNs = unitsToUnixNs(fileTimeUnits(asIfUtc)) + std::int64_t{biasMinutes} * 60000000000;
    const FILETIME ft = unixNsToFileTime(unixNs);
    SYSTEMTIME utc{};
    SYSTEMTIME back{};
    if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &back))
        return false;
    return back.wYear == local.wYear && back.wMonth == local.wMonth && back.wDay == local.wDay &&
           back.wHour == local.wHour && back.wMinute == local.wMinute;
}

} // namespace

std::int64_t localTimeToUnixNs(const LocalTime& t, std::int64_t nearUnixNs) {
    SYSTEMTIME local = toSystemTime(t);
    local.wMilliseconds = 0;
    SYSTEMTIME utc{};
    FILETIME ft{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &ft))
        return -1;
    // A time the change to summer time skipped: as the system moves it.
    std::int64_t ns = unitsToUnixNs(fileTimeUnits(ft));
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformationForYear(local.wYear, nullptr, &zone)) {
        std::int64_t standard = 0;
        std::int64_t daylight = 0;
        const bool exactStandard = utcWithBias(local, zone.Bias + zone.StandardBias, standard);
        const bool exactDaylight = utcWithBias(local, zone.Bias + zone.DaylightBias, daylight);
        if (exactStandard && exactDaylight && standard != daylight) {
            // The hour that the return to standard time repeats: the reading nearer the clock's.
            ns = std::llabs(standard - nearUnixNs) <= std::llabs(daylight - nearUnixNs) ? standard
                                                                                        : daylight;
        } else if (exactStandard || exactDaylight) {
            ns = exactStandard ? standard : daylight;
        }
    }
    // The same range as a Unix system clock (nanoseconds in 64 bits from 1970), so that a time
    // is refused alike everywhere.
    constexpr std::int64_t LastNs = (INT64_MAX / 1000000000 - 1) * 1000000000;
    if (ns < 0 || ns > LastNs) return -1;
    return ns / 1000000000 * 1000000000 + t.nanosecond;
}

std::int64_t unixNanosecondsNow() {
    FILETIME utc{};
    GetSystemTimePreciseAsFileTime(&utc);
    return unitsToUnixNs(fileTimeUnits(utc));
}

DateTime unixNsToLocalTime(std::int64_t unixNs) {
    const std::int64_t nsInSecond = ((unixNs % 1000000000) + 1000000000) % 1000000000;
    const FILETIME ft = unixNsToFileTime(unixNs - nsInSecond);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FileTimeToSystemTime(&ft, &utc);
    // The zone's rules for that moment, daylight saving included.
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    return encodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                          local.wSecond, static_cast<std::int32_t>(nsInSecond));
}

Clock& systemClock() {
    static WindowsClock clock;
    return clock;
}

} // namespace tavrine
