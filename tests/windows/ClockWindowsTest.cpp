// The Windows clocks as a run reads them, and the right to set the time put back as it was.
// Nothing here sets the clock.
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"
#include "core/system/TimeZones.h"
#include "platform/windows/SystemTimePrivilege.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tavrine {
namespace {

TEST(ClockWindows, TickAndMonotonicClockRunTogether) {
    Clock& clock = systemClock();
    const std::uint32_t tick0 = clock.tickCount();
    const std::int64_t mono0 = clock.monotonicNanoseconds();
    Sleep(200);
    const std::uint32_t tick1 = clock.tickCount();
    const std::int64_t mono1 = clock.monotonicNanoseconds();
    const double monoMs = static_cast<double>(mono1 - mono0) / 1e6;
    EXPECT_GE(monoMs, 190.0);
    // Same rate: the tick's 16 ms granularity and a descheduled thread are all that differ.
    EXPECT_NEAR(static_cast<double>(tick1 - tick0), monoMs, 100.0);
    // The precise clock never runs backwards.
    std::int64_t last = clock.monotonicNanoseconds();
    for (int i = 0; i < 10000; ++i) {
        const std::int64_t now = clock.monotonicNanoseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(ClockWindows, NowIsTheLocalTime) {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    const DateTime now = systemClock().now();
    const DateTime expected =
        encodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                       local.wSecond, local.wMilliseconds * 1000000);
    EXPECT_NEAR((now.days - expected.days) * 86400.0, 0.0, 1.0);
}

TEST(ClockWindows, LocalTimesMapToUnixTimeWithinTheSystemClocksRange) {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const std::int64_t units = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    const double unixNow = static_cast<double>(units - 116444736000000000) / 1e7;
    const LocalTime now = decodeDateTimePrecise(systemClock().now());
    EXPECT_NEAR(static_cast<double>(localTimeToUnixNs(now)) / 1e9, unixNow, 1.0);

    LocalTime before1970{};
    before1970.year = 1969;
    before1970.month = 6;
    before1970.day = 1;
    EXPECT_EQ(localTimeToUnixNs(before1970), -1);
    LocalTime after2262 = before1970;
    after2262.year = 2300;
    EXPECT_EQ(localTimeToUnixNs(after2262), -1);
}

TEST(ClockWindows, UnixTimeAndLocalTimeConvertBothWays) {
    const std::int64_t now = unixNanosecondsNow();
    const DateTime local = unixNsToLocalTime(now);
    EXPECT_NEAR((local.days - systemClock().now().days) * 86400.0, 0.0, 1.0);
    // Back to the same instant, as closely as a date-time value holds it (a microsecond).
    EXPECT_NEAR(static_cast<double>(localTimeToUnixNs(decodeDateTimePrecise(local), now) - now),
                0.0, 1000.0);
}

// A set is made ready ahead of its moment: the zone's rules are read then, and the moment hands
// the system a UTC time. (Nothing here sets the clock.)
TEST(ClockWindows, APreparedSetHoldsTheInstantOfItsLocalTime) {
    const DateTime local = encodeDateTime(2026, 7, 1, 12, 0, 0, 250000000);
    const Clock::PreparedSet prepared = systemClock().prepareSet(local);
    EXPECT_EQ(prepared.local.days, local.days);
    EXPECT_EQ(prepared.unixNs, localTimeToUnixNs(decodeDateTimePrecise(local), prepared.unixNs));
    EXPECT_EQ(systemClock().prepareSet(encodeDateTime(1969, 6, 1, 0, 0, 0)).unixNs, -1);
}

TEST(ClockWindows, JapanTimeThroughTheSystemsZoneRules) {
    EXPECT_TRUE(isKnownTimeZone("local"));
    EXPECT_TRUE(isKnownTimeZone("Asia/Tokyo"));
    EXPECT_TRUE(isKnownTimeZone("tokyo standard time"));
    EXPECT_FALSE(isKnownTimeZone("Mars/Olympus_Mons"));
    // 09:00 in Tokyo is midnight UTC, whatever this machine's zone.
    const std::int64_t midnightUtc = 1767225600LL * 1000000000; // 2026-01-01T00:00:00Z
    const std::optional<DateTime> local =
        zoneTimeToLocal(encodeDateTime(2026, 1, 1, 9, 0, 0), "Asia/Tokyo");
    ASSERT_TRUE(local.has_value());
    EXPECT_NEAR((local->days - unixNsToLocalTime(midnightUtc).days) * 86400.0, 0.0, 0.001);
    EXPECT_FALSE(zoneTimeToLocal(encodeDateTime(2026, 1, 1, 9, 0, 0), "Mars/Olympus_Mons"));
    // Windows keeps the battery-backed clock with the system time: nothing to do, no failure.
    EXPECT_EQ(systemHardwareClock().copySystemTime(), "");
}

// SE_SYSTEMTIME_NAME's attributes in this process's token; 0 when it does not hold the right.
DWORD systemTimeRightAttributes() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    LUID luid{};
    LookupPrivilegeValueW(nullptr, SE_SYSTEMTIME_NAME, &luid);
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::string buffer(size, '\0');
    DWORD attributes = 0;
    if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const LUID& l = privileges->Privileges[i].Luid;
            if (l.LowPart == luid.LowPart && l.HighPart == luid.HighPart)
                attributes = privileges->Privileges[i].Attributes | 0x80000000u;
        }
    }
    CloseHandle(token);
    return attributes;
}

TEST(ClockWindows, TheRightToSetTheTimeIsEnabledOnlyForTheSet) {
    const DWORD before = systemTimeRightAttributes();
    {
        win::SystemTimePrivilege privilege;
        if (privilege.enabled()) {
            EXPECT_TRUE(systemTimeRightAttributes() & SE_PRIVILEGE_ENABLED);
        } else {
            // A user without the right gets the system's words for it, never silence.
            EXPECT_FALSE(privilege.failure().empty());
        }
    }
    EXPECT_EQ(systemTimeRightAttributes(), before);
}

} // namespace
} // namespace tavrine
