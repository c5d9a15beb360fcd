// Calendar arithmetic of the date-time value: serial numbers, validity, rounding on decoding.
#include "core/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrine {
namespace {

struct KnownDay {
    int year, month, day;
    // Whole days since 1899/12/30, negative before it. 1900/01/01 is 2, and 31 + 28 days later
    // 1900/03/01 is 61, as 1900 has no February 29.
    double serial;
    // 0 is Sunday and 6 Saturday: 2003/05/01, a Thursday, is 4.
    int dayOfWeek;
};

TEST(RtlDateTime, KnownDaysEncodeAndDecode) {
    const KnownDay cases[] = {
        {1899, 12, 30, 0, 6},    {1899, 12, 29, -1, 5},      {1900, 3, 1, 61, 4},
        {2000, 2, 29, 36585, 2}, {2003, 5, 1, 37742, 4},     {1600, 3, 1, -109511, 3},
        {1, 1, 1, -693593, 1},   {9999, 12, 31, 2958465, 5},
    };
    for (const KnownDay& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        // Whole numbers of this size are exact in a double, so comparing with == is sound.
        EXPECT_EQ(encodeDateTime(c.year, c.month, c.day, 0, 0, 0).days, c.serial);
        const LocalTime lt = decodeDateTime(DateTime{c.serial});
        EXPECT_EQ(lt.year, c.year);
        EXPECT_EQ(lt.month, c.month);
        EXPECT_EQ(lt.day, c.day);
        EXPECT_EQ(lt.dayOfWeek, c.dayOfWeek);
    }
}

TEST(RtlDateTime, EveryDayOfFourCenturiesRoundTrips) {
    // 1800 to 2199 holds every leap-year rule; consecutive days must have consecutive serials.
    double expected = encodeDateTime(1800, 1, 1, 0, 0, 0).days;
    // The starting weekday comes from the decoder itself, so this test proves only the sequence;
    // the known days above fix the absolute weekday.
    int dayOfWeek = decodeDateTime(DateTime{expected}).dayOfWeek;
    for (int year = 1800; year < 2200; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                // Also tests isValidDate: a real day refused would make the next serial jump past
                // the expected one, and a false day accepted would decode to another date.
                if (!isValidDate(year, month, day)) continue;
                const DateTime t = encodeDateTime(year, month, day, 12, 0, 0);
                // Noon of day -1 is -1.5, as the time is held in the size of the fraction. trunc
                // gives -1, the right day, where floor would give -2.
                ASSERT_EQ(std::trunc(t.days), expected) << year << "-" << month << "-" << day;
                const LocalTime lt = decodeDateTime(t);
                ASSERT_EQ(lt.year, year);
                ASSERT_EQ(lt.month, month);
                ASSERT_EQ(lt.day, day);
                ASSERT_EQ(lt.dayOfWeek, dayOfWeek);
                expected += 1;
                dayOfWeek = (dayOfWeek + 1) % 7;
            }
        }
    }
}

TEST(RtlDateTime, IsValidDate) {
    EXPECT_TRUE(isValidDate(2000, 2, 29));
    EXPECT_TRUE(isValidDate(2004, 2, 29));
    EXPECT_TRUE(isValidDate(1, 1, 1));
    EXPECT_TRUE(isValidDate(9999, 12, 31));
    // Divisible by 100 but not by 400, so no leap year, unlike 2000.
    EXPECT_FALSE(isValidDate(1900, 2, 29));
    EXPECT_FALSE(isValidDate(2003, 2, 29));
    EXPECT_FALSE(isValidDate(2003, 2, 30));
    EXPECT_FALSE(isValidDate(2003, 4, 31));
    EXPECT_FALSE(isValidDate(2003, 13, 1));
    EXPECT_FALSE(isValidDate(2003, 0, 1));
    EXPECT_FALSE(isValidDate(2003, 1, 0));
    EXPECT_FALSE(isValidDate(0, 1, 1));
    EXPECT_FALSE(isValidDate(10000, 1, 1));
}

struct RoundingCase {
    const char* name;
    double days;
    int year, month, day, hour, minute, second, millisecond;
};

TEST(RtlDateTime, DecodeRoundsToTheNearestMillisecondWithCarry) {
    const double may1 = encodeDateTime(2003, 5, 1, 0, 0, 0).days;
    const double s = OneSecond;
    // The carry must reach every larger field: in the end of year case 999.6 ms rounds up to a
    // full second, which moves the second, minute, hour, day, month and year. For negative values
    // the whole part is the day and the fraction's size the time, so -1.25 is day -1 at 06:00.
    const RoundingCase cases[] = {
        {"just below a second", may1 + (45296 + 0.9996) * s, 2003, 5, 1, 12, 34, 57, 0},
        {"just above a second", may1 + (45296 + 0.0004) * s, 2003, 5, 1, 12, 34, 56, 0},
        {"0.4 ms rounds down", may1 + (45296 + 0.1234) * s, 2003, 5, 1, 12, 34, 56, 123},
        {"end of day", may1 + (86399 + 0.9999) * s, 2003, 5, 2, 0, 0, 0, 0},
        {"end of year", encodeDateTime(2003, 12, 31, 23, 59, 59, 999'600'000).days, 2004, 1, 1, 0,
         0, 0, 0},
        {"day 0 at noon", 0.5, 1899, 12, 30, 12, 0, 0, 0},
        {"negative: time in the fraction", -1.25, 1899, 12, 29, 6, 0, 0, 0},
        {"negative near 0: still day 0", -0.25, 1899, 12, 30, 6, 0, 0, 0},
    };
    for (const RoundingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalTime lt = decodeDateTime(DateTime{c.days});
        EXPECT_EQ(lt.year, c.year);
        EXPECT_EQ(lt.month, c.month);
        EXPECT_EQ(lt.day, c.day);
        EXPECT_EQ(lt.hour, c.hour);
        EXPECT_EQ(lt.minute, c.minute);
        EXPECT_EQ(lt.second, c.second);
        // The field holds nanoseconds but only whole milliseconds come back: 0.1234 s gives
        // 123,000,000.
        EXPECT_EQ(lt.nanosecond, c.millisecond * 1'000'000);
    }
}

TEST(RtlDateTime, NegativeValuesEncodeWithTheTimeInTheFraction) {
    // The quarter day is taken away from -1; adding it would give -0.75, which reads as day 0 at
    // 18:00.
    EXPECT_EQ(encodeDateTime(1899, 12, 29, 6, 0, 0).days, -1.25);
    // Day 0 is encoded with a positive fraction, though -0.25 decodes to the same moment.
    EXPECT_EQ(encodeDateTime(1899, 12, 30, 6, 0, 0).days, 0.25);
}

TEST(RtlDateTime, PreciseDecodeKeepsNanoseconds) {
    // Near day 0 a double resolves far below a nanosecond, so the parts come back exactly.
    const LocalTime nearZero =
        decodeDateTimePrecise(encodeDateTime(1899, 12, 30, 12, 34, 56, 123'456'789));
    EXPECT_EQ(nearZero.second, 56);
    EXPECT_EQ(nearZero.nanosecond, 123'456'789);

    // In 2003 a double resolves about 0.6 microseconds of the day.
    const LocalTime lt = decodeDateTimePrecise(encodeDateTime(2003, 5, 1, 9, 5, 7, 123'456'789));
    EXPECT_EQ(lt.hour, 9);
    EXPECT_EQ(lt.minute, 5);
    EXPECT_EQ(lt.second, 7);
    // Storing the time to the nearest step of about 0.6 microseconds can move it by some 300 ns,
    // so the tolerance of 1000 ns leaves room for the arithmetic.
    EXPECT_NEAR(lt.nanosecond, 123'456'789, 1000);
    EXPECT_NE(lt.nanosecond % 1'000'000, 0);

    const LocalTime rounded = decodeDateTime(encodeDateTime(2003, 5, 1, 9, 5, 7, 123'456'789));
    EXPECT_EQ(rounded.nanosecond, 123'000'000);
}

TEST(RtlDateTime, ToDateTimeIsTheInverseOfDecode) {
    // Half a second is a whole number of milliseconds, so the rounding in decodeDateTime loses
    // nothing; a finer fraction would not come back the same.
    const DateTime t = encodeDateTime(2003, 5, 1, 23, 59, 59, 500'000'000);
    const DateTime back = toDateTime(decodeDateTime(t));
    EXPECT_EQ(back.days, t.days);
}

// Encoding does not refuse such fields, though isValidDate rejects month 13: a caller that wants
// them refused has to check first.
TEST(RtlDateTime, EncodeCarriesFieldsBeyondTheirRange) {
    EXPECT_EQ(encodeDateTime(2003, 5, 1, 24, 0, 0).days, encodeDateTime(2003, 5, 2, 0, 0, 0).days);
    EXPECT_EQ(encodeDateTime(2003, 13, 1, 0, 0, 0).days, encodeDateTime(2004, 1, 1, 0, 0, 0).days);
}

TEST(RtlDateTime, NonFiniteAndHugeValuesDecodeWithoutCrashing) {
    // Converting NaN, infinity or 1e300 to an integer is undefined in C++, so the decoders must
    // deal with them beforehand. Which date comes out is left open; only the ranges of the fields
    // are checked.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e300,
                             -1e300,
                             std::numeric_limits<double>::denorm_min()};
    for (const double v : values) {
        const LocalTime lt = decodeDateTime(DateTime{v});
        EXPECT_GE(lt.month, 1);
        EXPECT_LE(lt.month, 12);
        EXPECT_GE(lt.hour, 0);
        EXPECT_LT(lt.hour, 24);
        const LocalTime precise = decodeDateTimePrecise(DateTime{v});
        EXPECT_GE(precise.nanosecond, 0);
        EXPECT_LT(precise.nanosecond, 1'000'000'000);
    }
}

} // namespace
} // namespace tavrine
