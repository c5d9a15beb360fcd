// The real clocks on Windows: GetTickCount for the tick, QueryPerformanceCounter for the precise
// monotonic clock, the precise system time in the local zone for the wall clock, and SetLocalTime
// with the right to change the system time enabled for just that call.
#include "core/system/Clock.h"

#include "platform/windows/SystemTimePrivilege.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <cstdint>

namespace tavrine {
namespace {

// 100-nanosecond units between 1601-01-01 (FILETIME) and 1970-01-01 (Unix).
constexpr std::int64_t UnixEpochIn100Ns = 116444736000000000;

std::int64_t fileTimeUnits(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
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

    DateTime now() const override {
        FILETIME utc{};
        GetSystemTimePreciseAsFileTime(&utc);
        SYSTEMTIME utcParts{};
        SYSTEMTIME local{};
        FileTimeToSystemTime(&utc, &utcParts);
        // The zone's rules for that moment, daylight saving included.
        SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &local);
        const auto subSecond = static_cast<std::int32_t>(fileTimeUnits(utc) % 10000000 * 100);
        return encodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                              local.wSecond, subSecond);
    }

    std::string setLocalTime(const LocalTime& t) override {
        win::SystemTimePrivilege privilege;
        if (!privilege.enabled()) return privilege.failure();
        const SYSTEMTIME st = toSystemTime(t);
        if (!SetLocalTime(&st)) return win::systemMessage(GetLastError());
        return {};
    }

private:
    LARGE_INTEGER frequency_{};
};

} // namespace

std::int64_t localTimeToUnixNs(const LocalTime& t) {
    const SYSTEMTIME local = toSystemTime(t);
    SYSTEMTIME utc{};
    FILETIME ft{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &ft))
        return -1;
    const std::int64_t sinceUnix = fileTimeUnits(ft) - UnixEpochIn100Ns;
    // The same range as a Unix system clock (nanoseconds in 64 bits from 1970), so that a time
    // is refused alike everywhere.
    constexpr std::int64_t Last100Ns = INT64_MAX / 100 - 10000000;
    if (sinceUnix < 0 || sinceUnix > Last100Ns) return -1;
    return sinceUnix / 10000000 * 1000000000 + t.nanosecond;
}

Clock& systemClock() {
    static WindowsClock clock;
    return clock;
}

} // namespace tavrine
