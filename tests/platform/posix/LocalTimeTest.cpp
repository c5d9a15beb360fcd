// Wall times and instants: times the system clock cannot hold are refused, never wrapped into
// another date; the repeated hour of a return to standard time is read near the clock and the
// skipped hour does not exist; other zones' times meet this machine's through the UTC line.
#include "core/system/Clock.h"
#include "core/system/SimulatedClock.h"
#include "core/system/TimeZones.h"

#include "tests/support/InTimeZone.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using test::InTimeZone;

LocalTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

SysTime seconds(std::int64_t unixSeconds) {
    return fromUnixNs(unixSeconds * 1000000000);
}

std::optional<std::int64_t> unixSecondsOf(const LocalTime& t, const char* zone, SysTime near = {}) {
    const std::optional<SysTime> instant = zoneWallToInstant(t, zone, near);
    if (!instant) return std::nullopt;
    return toUnixNs(*instant) / 1000000000;
}

TEST(ZoneWallTime, TimesOutsideWhatTheClockHoldsAreRefused) {
    for (const char* zone : {"UTC", "local"}) {
        InTimeZone utc("UTC");
        EXPECT_EQ(unixSecondsOf(at(2026, 12, 15, 0), zone), 1797292800LL);
        EXPECT_EQ(unixSecondsOf(at(2262, 4, 11, 0), zone), 9223286400LL);
        // Before 1970 is an instant all the same; setting the clock to it is refused.
        EXPECT_EQ(unixSecondsOf(at(1969, 12, 31, 0), zone), -86400LL);
        for (const LocalTime& t :
             {at(226, 12, 15), at(2262, 4, 12), at(9999, 1, 1), at(2026, 2, 30)})
            EXPECT_FALSE(unixSecondsOf(t, zone)) << zone << " " << t.year << "/" << t.month;
    }
}

TEST(ZoneWallTime, SimulatedClockRefusesAsTheSystemDoes) {
    SimulatedClock clock(systemClock(), 5.0);
    EXPECT_EQ(clock.set([] { return seconds(-86400); }), "Invalid argument");
    EXPECT_NEAR(clock.offsetSeconds(), 5.0, 1e-9);
    clock.failSetsWith("Operation not permitted");
    EXPECT_EQ(clock.set([] { return seconds(1797292800); }), "Operation not permitted");
    EXPECT_NEAR(clock.offsetSeconds(), 5.0, 1e-9);
}

// 25 October 2026: 03:00 CEST becomes 02:00 CET at 01:00 UTC, so 02:30 happens twice; 29 March
// 2026: 02:00 CET becomes 03:00 CEST at 01:00 UTC, so 02:30 never happens. The same through the
// C library (this machine's zone) and through the zone database (a named zone).
TEST(ZoneWallTime, RepeatedHourIsReadNearTheClockAndTheSkippedHourDoesNotExist) {
    InTimeZone berlin("Europe/Berlin");
    const std::int64_t firstTime = 1792888200LL; // 00:30 UTC, 02:30 CEST
    const std::int64_t secondTime = firstTime + 3600;
    for (const char* zone : {"local", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(unixSecondsOf(at(2026, 10, 25, 2, 30), zone, seconds(firstTime - 20)), firstTime);
        EXPECT_EQ(unixSecondsOf(at(2026, 10, 25, 2, 30), zone, seconds(secondTime + 20)),
                  secondTime);
        // Without a clock to be near, a repeated time names no one instant.
        EXPECT_FALSE(zoneWallToInstant(at(2026, 10, 25, 2, 30), zone, std::nullopt));
        EXPECT_EQ(unixSecondsOf(at(2026, 3, 29, 1, 59, 59), zone), 1774745999LL);
        EXPECT_FALSE(unixSecondsOf(at(2026, 3, 29, 2, 30), zone));
        EXPECT_EQ(unixSecondsOf(at(2026, 3, 29, 3, 0, 0), zone), 1774746000LL);
    }
}

TEST(ZoneWallTime, JapanTimeMeetsLocalTimeThroughUtc) {
    struct Case {
        const char* pcZone;
        LocalTime japan;
        LocalTime local;
    } cases[] = {
        {"UTC", at(2026, 12, 15, 18), at(2026, 12, 15, 9)},
        {"UTC", at(2026, 12, 16, 0, 0, 5), at(2026, 12, 15, 15, 0, 5)},
        {"Asia/Tokyo", at(2026, 12, 15, 18), at(2026, 12, 15, 18)},
        {"Europe/Berlin", at(2026, 3, 29, 9, 59, 59), at(2026, 3, 29, 1, 59, 59)},
        {"Europe/Berlin", at(2026, 3, 29, 10), at(2026, 3, 29, 3)},
        {"Europe/Berlin", at(2026, 10, 25, 9, 30), at(2026, 10, 25, 2, 30)},
        {"Europe/Berlin", at(2026, 10, 25, 10, 30), at(2026, 10, 25, 2, 30)},
        {"Australia/Lord_Howe", at(2026, 12, 15, 18), at(2026, 12, 15, 20)},
    };
    for (const Case& c : cases) {
        InTimeZone zone(c.pcZone);
        const std::optional<SysTime> instant = zoneWallToInstant(c.japan, "Asia/Tokyo", {});
        ASSERT_TRUE(instant) << c.pcZone;
        const LocalTime local = zoneWallTime(*instant, "local");
        EXPECT_EQ(std::vector<int>({local.day, local.hour, local.minute, local.second}),
                  std::vector<int>({c.local.day, c.local.hour, c.local.minute, c.local.second}))
            << c.pcZone;
        EXPECT_EQ(zoneWallTime(*instant, c.pcZone).hour, c.local.hour) << c.pcZone;
        EXPECT_EQ(zoneWallTime(*instant, "Asia/Tokyo").hour, c.japan.hour);
    }
    for (const char* unknown : {"Asia/Nowhere", "../../etc/passwd", "/etc/passwd", "Asia"})
        EXPECT_FALSE(isKnownTimeZone(unknown)) << unknown;
    EXPECT_TRUE(isKnownTimeZone("LOCAL"));
    EXPECT_FALSE(zoneWallToInstant(at(2026, 1, 1), "Asia/Nowhere", {}));
}

TEST(ZoneWallTime, SimulatedClockKeepsTheUtcLineAcrossADaylightSavingChange) {
    InTimeZone berlin("Europe/Berlin");
    SimulatedClock clock(systemClock());
    // Ten seconds before summer time begins, then twenty seconds later: an hour was skipped.
    clock.setOffsetSeconds(secondsBetween(realTimeNow(), seconds(1774745990LL)));
    const double before = localDateTime(clock.now()).days;
    clock.setOffsetSeconds(clock.offsetSeconds() + 20);
    const double after = localDateTime(clock.now()).days;
    EXPECT_NEAR((after - before) * 86400, 3620.0, 0.5);
}

} // namespace
} // namespace tavrine
