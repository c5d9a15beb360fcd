/*
 * Pins the arithmetic that decides whether the clock may be set: how far apart two instants are,
 * whether that distance is within the user's limit, and from what size a correction needs caution.
 * differenceMinutes gives a distance without sign, which mayAdjust compares with a limit in
 * minutes; secondsBetween keeps the sign, positive when the second instant is the later.
 */
#include "core/sync/AdjustDecision.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

TEST(AdjustDecision, LimitRules) {
    // Limit 0 means no limit, so 100000 minutes pass. Otherwise the difference must be strictly
    // below the limit: 59.9999 passes under 60, 60 does not, and a negative limit refuses even 0.
    struct Case {
        long double difference;
        int limit;
        bool adjust;
    } cases[] = {
        {0, 0, true},          {100000, 0, true}, {60, 60, false},  {59.9999L, 60, true},
        {60.0001L, 60, false}, {0, -5, false},    {1e9L, 1, false}, {0.5L, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mayAdjust(c.difference, c.limit), c.adjust)
            << double(c.difference) << " " << c.limit;
}

TEST(AdjustDecision, WholeMinutesApartAreExactlyThatFar) {
    const SysTime radio = fromUnixNs(1051790400LL * 1000000000);
    for (int minutes : {1, 60, 1439}) {
        const SysTime pc = radio + std::chrono::minutes(minutes);
        EXPECT_EQ(differenceMinutes(pc, radio), minutes);
        // The limit equals the difference here, so a result a hair below 60 would wrongly pass.
        EXPECT_FALSE(mayAdjust(differenceMinutes(pc, radio), minutes));
    }
}

// The clock's whole range is 584 years: a difference in nanoseconds would overflow.
TEST(AdjustDecision, InstantsCenturiesApartHaveTheirDifferenceWithoutOverflow) {
    const SysTime earliest = SysTime::min(), latest = SysTime::max();
    // Each end is cut to whole seconds before subtracting, as the nanosecond counts would
    // overflow; the cuts lose under a second each, hence the tolerance of 2.
    const double seconds = static_cast<double>(toUnixNs(latest) / 1000000000) -
                           static_cast<double>(toUnixNs(earliest) / 1000000000);
    EXPECT_NEAR(secondsBetween(earliest, latest), seconds, 2);
    EXPECT_NEAR(secondsBetween(latest, earliest), -seconds, 2);
    EXPECT_NEAR(static_cast<double>(differenceMinutes(earliest, latest)), seconds / 60, 1);
    EXPECT_FALSE(mayAdjust(differenceMinutes(earliest, latest), 60));
    const SysTime t = fromUnixNs(1051790400LL * 1000000000 + 250000000);
    // 1.5 is exact in binary, so plain equality holds.
    EXPECT_EQ(secondsBetween(t, t + std::chrono::milliseconds(1500)), 1.5);
    EXPECT_EQ(secondsBetween(t + std::chrono::milliseconds(1500), t), -1.5);
}

TEST(AdjustDecision, CautionAboveHalfASecondOnly) {
    EXPECT_FALSE(needsCaution(0.5));
    EXPECT_FALSE(needsCaution(-0.5));
    // The tolerance ends somewhere between 0.50000004 and 0.50004.
    EXPECT_FALSE(needsCaution(0.50000004)); // float noise around 0.5 is still 0.5
    EXPECT_TRUE(needsCaution(0.5001));
    EXPECT_TRUE(needsCaution(0.50004));
    EXPECT_TRUE(needsCaution(-30));
}

} // namespace
} // namespace tavrine
