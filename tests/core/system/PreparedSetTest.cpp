// A set made ready before its moment: the local time is turned into an instant when it is
// prepared, under the zone rules of that moment, and the moment only adds how late it came.
#include "core/system/SimulatedClock.h"
#include "tests/support/InTimeZone.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

TEST(PreparedSet, TheZoneIsReadWhenTheSetIsPreparedNotAtItsMoment) {
    test::TestClock base;
    SimulatedClock clock(base);
    Clock::PreparedSet prepared;
    {
        test::InTimeZone tokyo("Asia/Tokyo");
        prepared = clock.prepareSet(encodeDateTime(2026, 12, 15, 12, 0, 0));
    }
    // Had the set converted its value now, it would be 12:00 in Berlin, eight hours later.
    test::InTimeZone berlin("Europe/Berlin");
    ASSERT_EQ(clock.setPrepared(prepared, 250000000), "");
    const DateTime expected = encodeDateTime(2026, 12, 15, 4, 0, 0, 250000000);
    EXPECT_NEAR((clock.now().days - expected.days) * 86400, 0.0, 0.05);
}

TEST(PreparedSet, RefusalsAreTheSetsOwn) {
    test::TestClock base;
    SimulatedClock clock(base, 5.0);
    // Before 1970 the system clock cannot hold it, as setLocalTime says.
    const Clock::PreparedSet tooEarly = clock.prepareSet(encodeDateTime(1960, 1, 1, 0, 0, 0));
    EXPECT_EQ(clock.setPrepared(tooEarly, 0), "Invalid argument");
    EXPECT_NEAR(clock.offsetSeconds(), 5.0, 1e-9);
    clock.failSetsWith("Operation not permitted");
    const Clock::PreparedSet fine = clock.prepareSet(encodeDateTime(2026, 12, 15, 12, 0, 0));
    EXPECT_EQ(clock.setPrepared(fine, 0), "Operation not permitted");
    EXPECT_NEAR(clock.offsetSeconds(), 5.0, 1e-9);
}

// A clock without a faster way (the tests' clocks) is set to the local time plus the lateness.
TEST(PreparedSet, ByDefaultTheLatenessIsAddedToTheLocalTime) {
    test::TestClock clock;
    const DateTime value = encodeDateTime(2026, 12, 31, 23, 59, 59);
    ASSERT_EQ(clock.setPrepared(clock.prepareSet(value), 1500000000), "");
    ASSERT_EQ(clock.sets().size(), 1u);
    const LocalTime set = clock.sets().front().value;
    EXPECT_EQ(std::vector<int>({set.year, set.month, set.day, set.hour, set.minute, set.second}),
              std::vector<int>({2027, 1, 1, 0, 0, 0}));
    EXPECT_NEAR(set.nanosecond, 500000000, 1000);
}

} // namespace
} // namespace tavrine
