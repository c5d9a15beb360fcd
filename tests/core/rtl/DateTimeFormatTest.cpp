// Date-time texts: log time stamp, RadioTimeText, TimeToStr and the log file's date.
#include "core/rtl/DateTimeText.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

// Month, day, hour, minute and second all have one digit, so a missing leading zero shows.
const DateTime May1At9057 = encodeDateTime(2003, 5, 1, 9, 5, 7);

TEST(RtlDateTimeFormat, LogTimeStampHasFixedSeparatorsAndLeadingZeros) {
    EXPECT_EQ(logTimeStamp(May1At9057), "2003/05/01 09:05:07");
    EXPECT_EQ(logTimeStamp(encodeDateTime(2003, 12, 31, 23, 59, 59)), "2003/12/31 23:59:59");
    // Day 0 of the serial count is 1899/12/30, at midnight.
    EXPECT_EQ(logTimeStamp(DateTime{0}), "1899/12/30 00:00:00");
}

TEST(RtlDateTimeFormat, SecondsAreRoundedToTheMillisecondFirst) {
    const double may1 = encodeDateTime(2003, 5, 1, 0, 0, 0).days;
    // 45296 s is 12:34:56. The extra 999.6 ms rounds to 1000 and carries into the next second;
    // 999.4 ms below rounds to 999 and the second stays 56. In the third check the carry runs on
    // through midnight into the next day.
    EXPECT_EQ(logTimeStamp(DateTime{may1 + (45296 + 0.9996) * OneSecond}), "2003/05/01 12:34:57");
    EXPECT_EQ(logTimeStamp(DateTime{may1 + (45296 + 0.9994) * OneSecond}), "2003/05/01 12:34:56");
    EXPECT_EQ(logTimeStamp(DateTime{may1 + (86399 + 0.9999) * OneSecond}), "2003/05/02 00:00:00");
}

TEST(RtlDateTimeFormat, RadioTimeTextUsesTheUserSeparators) {
    // Unlike logTimeStamp, the separators come from the settings; the leading zeros stay in both
    // forms.
    EXPECT_EQ(RadioTimeText(May1At9057, RegionalSettings::japanese()), "2003/05/01 09:05:07");
    RegionalSettings other;
    other.dateSeparator = '-';
    other.timeSeparator = '.';
    other.dateOrder = DateOrder::DayMonthYear; // the order stays year/month/day
    EXPECT_EQ(RadioTimeText(May1At9057, other), "2003-05-01 09.05.07");
}

struct TimeCase {
    const char* name;
    bool twelveHour;
    // Concerns the hour only: minutes and seconds keep their zero in every case.
    bool leadingZero;
    bool amPmBefore;
    int hour;
    const char* expected;
};

TEST(RtlDateTimeFormat, TimeToStrFollowsTheLongTimeForm) {
    // On the 12-hour clock hour 0 and hour 12 both print as 12, told apart by AM and PM; hour 21
    // prints as 9.
    const TimeCase cases[] = {
        {"japanese 24-hour", false, false, false, 9, "9:05:07"},
        {"24-hour with leading zero", false, true, false, 9, "09:05:07"},
        {"24-hour afternoon", false, false, false, 21, "21:05:07"},
        {"12-hour, text after", true, false, false, 21, "9:05:07 PM"},
        {"12-hour, text after, morning", true, true, false, 9, "09:05:07 AM"},
        {"12-hour midnight", true, false, false, 0, "12:05:07 AM"},
        {"12-hour noon", true, false, false, 12, "12:05:07 PM"},
        {"12-hour, text before", true, false, true, 21, "午後 9:05:07"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RegionalSettings rs;
        rs.twelveHourClock = c.twelveHour;
        rs.hourLeadingZero = c.leadingZero;
        rs.amPmBeforeTime = c.amPmBefore;
        // The text-before case keeps the default texts, which is where its 午後 comes from. The
        // 24-hour cases get AM and PM as well, and must not print them.
        if (!c.amPmBefore) {
            rs.amText = "AM";
            rs.pmText = "PM";
        }
        EXPECT_EQ(TimeToStr(encodeDateTime(2003, 5, 1, c.hour, 5, 7), rs), c.expected);
    }
}

TEST(RtlDateTimeFormat, TimeToStrUsesTheTimeSeparator) {
    RegionalSettings rs;
    rs.timeSeparator = '.';
    // The default settings use the 24-hour clock without a leading zero, hence "9" and not "09".
    EXPECT_EQ(TimeToStr(May1At9057, rs), "9.05.07");
}

// The century is dropped and the year padded, so 2000 gives "00"; as text, 1999 therefore sorts
// after 2000.
TEST(RtlDateTimeFormat, YymmddIsTheTwoDigitYearMonthAndDay) {
    EXPECT_EQ(yymmdd(May1At9057), "030501");
    EXPECT_EQ(yymmdd(encodeDateTime(2000, 1, 1, 0, 0, 0)), "000101");
    EXPECT_EQ(yymmdd(encodeDateTime(1999, 12, 31, 23, 59, 59)), "991231");
}

} // namespace
} // namespace tavrine
