// CurrToStr and its rounding to four decimals, ties to even on the double's exact value.
#include "core/rtl/CurrToStr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tavrine {
namespace {

struct RoundCase {
    double value;
    // The value in ten-thousandths: 12.3456 is 123456 units.
    std::int64_t units;
};

TEST(RtlCurrToStr, RoundsToTenThousandthsOnTheExactValue) {
    // 0.03125 is exactly 312.5 units and goes to the even 312, while 0.09375 is 937.5 and goes to
    // 938. Multiplying by 10000 in double may itself round a near-tie onto the tie, so the stored
    // value has to decide.
    const RoundCase cases[] = {
        {0.50004, 5000},
        {0.5001, 5001},     // stored as 0.50009999...: still 5001
        {12.34565, 123456}, // stored as 12.3456499999...
        {0.00005, 1},       // stored as 0.0000500000000000000024: above the tie
        {0.00015, 1},       // stored as 0.000149999...: below the tie
        {0.00025, 3},       // stored above the tie
        {0.03125, 312},     // 1/32: an exact tie, to even
        {0.09375, 938},     // 3/32: an exact tie, to even
        {-0.03125, -312},
        {-0.25, -2500},
        {-0.00004, 0},
        {1.5, 15000},
        {0.0, 0},
        {-0.0, 0},
        {123456789.0123, 1234567890123},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundToCurrency(c.value), c.units);
    }
}

TEST(RtlCurrToStr, ValuesBeyondTheRangeSaturateAndNaNIsZero) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(roundToCurrency(1e300), max);
    // The low end is -max rather than the type's minimum, so negating a saturated result can't
    // overflow.
    EXPECT_EQ(roundToCurrency(-1e300), -max);
    EXPECT_EQ(roundToCurrency(std::numeric_limits<double>::infinity()), max);
    // NaN fails every ordered comparison, so range checks alone don't catch it, and converting it
    // to an integer is undefined.
    EXPECT_EQ(roundToCurrency(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundToCurrency(std::numeric_limits<double>::denorm_min()), 0);
}

struct TextCase {
    double value;
    const char* text;
};

TEST(RtlCurrToStr, WritesNoTrailingZerosAndNoMinusZero) {
    const RegionalSettings rs = RegionalSettings::japanese();
    const TextCase cases[] = {
        {0.50004, "0.5"},     {0.5001, "0.5001"},    {-0.25, "-0.25"},    {0.0, "0"},
        {-0.0, "0"},          {-0.00004, "0"},       {1.5, "1.5"},        {0.0123, "0.0123"},
        {-1.5, "-1.5"},       {12.34565, "12.3456"}, {0.00005, "0.0001"}, {1234567.0, "1234567"},
        {-0.0001, "-0.0001"}, {10.1, "10.1"},
    };
    // The sign follows the rounded units, not the input: -0.00004 becomes 0 units and prints "0",
    // while -0.0001 is -1 unit and keeps its minus.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CurrToStr(c.value, rs), c.text);
    }
}

TEST(RtlCurrToStr, UsesTheUserDecimalSeparator) {
    RegionalSettings rs;
    rs.decimalSeparator = ',';
    EXPECT_EQ(CurrToStr(-0.25, rs), "-0,25");
    // With no decimals left, the separator goes too.
    EXPECT_EQ(CurrToStr(3.0, rs), "3");
}

TEST(RtlCurrToStr, ExtremesAreWrittenWithoutOverflow) {
    const RegionalSettings rs = RegionalSettings::japanese();
    // The largest 64-bit integer, 9223372036854775807, read as ten-thousandths.
    EXPECT_EQ(CurrToStr(1e300, rs), "922337203685477.5807");
    EXPECT_EQ(CurrToStr(-1e300, rs), "-922337203685477.5807");
}

} // namespace
} // namespace tavrine
