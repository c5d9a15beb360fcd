// Local times and the system clock: times it cannot hold are refused, never wrapped into another
// date; the repeated hour of a return to standard time is read near the clock; other zones'
// times reach local time through UTC.
#include "core/system/Clock.h"
#include "core/system/SimulatedClock.h"
#include "core/system/TimeZones.h"

#include "tests/support/InTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavrine {
namespace {

using test::InTimeZone;

LocalTime at(int year, int month, int day, int hour = 12) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    return t;
}

TEST(LocalTime, TimesOutsideWhatTheClockHoldsAreRefused) {
    InTimeZone utc("UTC");
    EXPECT_EQ(localTimeToUnixNs(at(2026, 12, 15, 0)), 1797292800LL * 1000000000);
    EXPECT_EQ(localTimeToUnixNs(at(2262, 4, 11, 0)), 9223286400LL * 1000000000);
    for (const LocalTime& t : {at(226, 12, 15), at(1969, 12, 31), at(2262, 4, 12), at(9999, 1, 1)})
        EXPECT_EQ(localTimeToUnixNs(t), -1) << t.year << "/" << t.month << "/" << t.day;
}

TEST(LocalTime, SimulatedClockRefusesAsTheSystemDoes) {
    SimulatedClock clock(systemClock());
    EXPECT_EQ(clock.setLocalTime(at(226, 12, 15)), "Invalid argument");
    EXPECT_EQ(clock.setLocalTime(at(2300, 1, 1)), "Invalid argument");
    EXPECT_EQ(clock.offsetSeconds(), 0.0);
    EXPECT_EQ(clock.setLocalTime(at(2030, 1, 1)), "");
}

LocalTime at(int year, int month, int day, int hour, int minute, int second) {
    LocalTime t = at(year, month, day, hour);
    t.minute = minute;
    t.second = second;
    return t;
}

constexpr std::int64_t Ns = 1000000000;

TEST(LocalTime, RepeatedHourIsReadNearTheClockAndTheSkippedHourMovesForward) {
    InTimeZone berlin("Europe/Berlin");
    // 25 October 2026: 03:00 CEST becomes 02:00 CET at 01:00 UTC, so 02:30 happens twice.
    const std::int64_t firstTime = 1792888200LL; // 00:30 UTC, 02:30 CEST
    const std::int64_t secondTime = firstTime + 3600;
    EXPECT_EQ(localTimeToUnixNs(at(2026, 10, 25, 2, 30, 0), (firstTime - 20) * Ns), firstTime * Ns);
    EXPECT_EQ(localTimeToUnixNs(at(2026, 10, 25, 2, 30, 0), (secondTime + 20) * Ns),
              secondTime * Ns);
    // 29 March 2026: 02:00 CET becomes 03:00 CEST at 01:00 UTC; 02:00 itself does not exist.
    EXPECT_EQ(localTimeToUnixNs(at(2026, 3, 29, 1, 59, 59)), 1774745999LL * Ns);
    EXPECT_EQ(localTimeToUnixNs(at(2026, 3, 29, 2, 0, 0)), 1774746000LL * Ns);
    EXPECT_EQ(localTimeToUnixNs(at(2026, 3, 29, 3, 0, 0)), 1774746000LL * Ns);
}

DateTime dateTime(int year, int month, int day, int hour, int minute, int second) {
    return encodeDateTime(year, month, day, hour, minute, second);
}

TEST(LocalTime, JapanTimeReachesLocalTimeThroughUtc) {
    struct Case {
        const char* pcZone;
        DateTime japan;
        DateTime local;
    } cases[] = {
        {"UTC", dateTime(2026, 12, 15, 18, 0, 0), dateTime(2026, 12, 15, 9, 0, 0)},
        {"UTC", dateTime(2026, 12, 16, 0, 0, 5), dateTime(2026, 12, 15, 15, 0, 5)},
        {"Asia/Tokyo", dateTime(2026, 12, 15, 18, 0, 0), dateTime(2026, 12, 15, 18, 0, 0)},
        {"Europe/Berlin", dateTime(2026, 3, 29, 9, 59, 59), dateTime(2026, 3, 29, 1, 59, 59)},
        {"Europe/Berlin", dateTime(2026, 3, 29, 10, 0, 0), dateTime(2026, 3, 29, 3, 0, 0)},
        {"Europe/Berlin", dateTime(2026, 10, 25, 9, 30, 0), dateTime(2026, 10, 25, 2, 30, 0)},
        {"Europe/Berlin", dateTime(2026, 10, 25, 10, 30, 0), dateTime(2026, 10, 25, 2, 30, 0)},
    };
    for (const Case& c : cases) {
        InTimeZone zone(c.pcZone);
        const auto local = zoneTimeToLocal(c.japan, "Asia/Tokyo");
        ASSERT_TRUE(local) << c.pcZone;
        EXPECT_DOUBLE_EQ(local->days, c.local.days) << c.pcZone << " " << c.japan.days;
        EXPECT_DOUBLE_EQ(zoneTimeToLocal(c.japan, "local")->days, c.japan.days);
    }
    for (const char* unknown : {"Asia/Nowhere", "../../etc/passwd", "/etc/passwd", "Asia"})
        EXPECT_FALSE(isKnownTimeZone(unknown)) << unknown;
    EXPECT_TRUE(isKnownTimeZone("LOCAL"));
    EXPECT_FALSE(zoneTimeToLocal(dateTime(2026, 1, 1, 0, 0, 0), "Asia/Nowhere"));
}

TEST(LocalTime, SimulatedClockKeepsLocalTimeAcrossADaylightSavingChange) {
    InTimeZone berlin("Europe/Berlin");
    SimulatedClock clock(systemClock());
    // Ten seconds before summer time begins, then twenty seconds later: an hour was skipped.
    clock.setOffsetSeconds(static_cast<double>(1774745990LL * Ns - unixNanosecondsNow()) / 1e9);
    const double before = clock.now().days;
    clock.setOffsetSeconds(clock.offsetSeconds() + 20);
    const double after = clock.now().days;
    EXPECT_NEAR((after - before) * 86400, 3620.0, 0.5);
}

} // namespace
} // namespace tavrine
