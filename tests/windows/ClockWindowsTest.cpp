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

TEST(ClockWindows, TickAndBootClockRunTogether) {
    Clock& clock = systemClock();
    const std::uint32_t tick0 = clock.tickCount();
    const std::int64_t mono0 = clock.bootNanoseconds();
    Sleep(200);
    const std::uint32_t tick1 = clock.tickCount();
    const std::int64_t mono1 = clock.bootNanoseconds();
    const double monoMs = static_cast<double>(mono1 - mono0) / 1e6;
    EXPECT_GE(monoMs, 190.0);
    // Same rate: the tick's 16 ms granularity and a descheduled thread are all that differ.
    EXPECT_NEAR(static_cast<double>(tick1 - tick0), monoMs, 100.0);
    // The precise clock never runs backwards.
    std::int64_t last = clock.bootNanoseconds();
    for (int i = 0; i < 10000; ++i) {
        const std::int64_t now = clock.bootNanoseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(ClockWindows, NowIsTheSystemTimeOnTheUtcLine) {
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    FILETIME ft{};
    SystemTimeToFileTime(&utc, &ft);
    const std::int64_t units = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    const SysTime expected = fromUnixNs((units - 116444736000000000) * 100);
    EXPECT_NEAR(secondsBetween(expected, systemClock().now()), 0.0, 1.0);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    const DateTime localNow =
        encodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                       local.wSecond, local.wMilliseconds * 1000000);
    EXPECT_NEAR((localDateTime(systemClock().now()).days - localNow.days) * 86400.0, 0.0, 1.0);
}

LocalTime wall(int year, int month, int day, int hour, int minute = 0) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return t;
}

TEST(ClockWindows, ZoneWallTimesAndInstantsThroughTheSystemsZoneRules) {
    EXPECT_TRUE(isKnownTimeZone("local"));
    EXPECT_TRUE(isKnownTimeZone("Asia/Tokyo"));
    EXPECT_TRUE(isKnownTimeZone("tokyo standard time"));
    EXPECT_FALSE(isKnownTimeZone("Mars/Olympus_Mons"));
    // 09:00 in Tokyo is midnight UTC, whatever this machine's zone.
    const SysTime midnightUtc = fromUnixNs(1767225600LL * 1000000000); // 2026-01-01T00:00:00Z
    EXPECT_EQ(zoneWallToInstant(wall(2026, 1, 1, 9), "Asia/Tokyo", {}), midnightUtc);
    EXPECT_EQ(zoneWallTime(midnightUtc, "Asia/Tokyo").hour, 9);
    EXPECT_FALSE(zoneWallToInstant(wall(2026, 1, 1, 9), "Mars/Olympus_Mons", {}));
    EXPECT_FALSE(zoneWallToInstant(wall(2300, 6, 1, 0), "Asia/Tokyo", {}));
    // Berlin, 25 October 2026: 02:30 happens twice, taken as the one nearer the clock; 29 March
    // 2026: 02:30 never happens.
    const SysTime firstTime = fromUnixNs(1792888200LL * 1000000000);
    const SysTime secondTime = firstTime + std::chrono::hours(1);
    EXPECT_EQ(zoneWallToInstant(wall(2026, 10, 25, 2, 30), "Europe/Berlin", firstTime), firstTime);
    EXPECT_EQ(zoneWallToInstant(wall(2026, 10, 25, 2, 30), "Europe/Berlin", secondTime),
              secondTime);
    EXPECT_FALSE(zoneWallToInstant(wall(2026, 10, 25, 2, 30), "Europe/Berlin", std::nullopt));
    EXPECT_FALSE(zoneWallToInstant(wall(2026, 3, 29, 2, 30), "Europe/Berlin", {}));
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
