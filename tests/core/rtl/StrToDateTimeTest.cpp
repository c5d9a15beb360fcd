// StrToDateTime: the forms it converts, the ones it rejects, and hostile bytes.
#include "core/rtl/DateTimeText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tavrine {
namespace {

// Sets only the order and the separator. The other fields keep the defaults of RegionalSettings,
// so a changed default reaches these cases too.
RegionalSettings dayMonthYearDots() {
    RegionalSettings rs;
    rs.dateOrder = DateOrder::DayMonthYear;
    rs.dateSeparator = '.';
    return rs;
}

RegionalSettings monthDayYearDashes() {
    RegionalSettings rs;
    rs.dateOrder = DateOrder::MonthDayYear;
    rs.dateSeparator = '-';
    return rs;
}

// Leaves dateOrder at its default, which has to be year first for "2003. 05. 01." to give 1 May
// 2003.
RegionalSettings yearMonthDayDots() {
    RegionalSettings rs;
    rs.dateSeparator = '.';
    return rs;
}

// Here dateSeparator stays at its default, and the cases written 05/01/2003 need that to be a
// slash. The marker texts are lower case, yet the cases expect PM and AM to be accepted under
// these settings too.
RegionalSettings english12Hour() {
    RegionalSettings rs;
    rs.dateOrder = DateOrder::MonthDayYear;
    rs.twelveHourClock = true;
    rs.amText = "am";
    rs.pmText = "pm";
    return rs;
}

struct Accepted {
    const char* text;
    RegionalSettings rs;
    int year, month, day, hour, minute, second;
};

TEST(RtlStrToDateTime, ConvertsDatesWithAndWithoutTime) {
    const RegionalSettings jp = RegionalSettings::japanese();
    // Text after a complete date and time is ignored, as in 12:34:56xyz. A marker may stand before
    // or after the time: 午前 12:05 is 0:05, 12:05:00 PM stays 12:05 and 9:05:07 午後 is 21:05:07.
    const Accepted cases[] = {
        {"2003/05/01 12:34:56", jp, 2003, 5, 1, 12, 34, 56},
        {"2003/05/01 ", jp, 2003, 5, 1, 0, 0, 0},
        {"2003/05/01", jp, 2003, 5, 1, 0, 0, 0},
        {"2003/05/01 12:34", jp, 2003, 5, 1, 12, 34, 0},
        {"2003/05/01 12:34:56xyz", jp, 2003, 5, 1, 12, 34, 56},
        {"2003/05/01 12:34:56 and more", jp, 2003, 5, 1, 12, 34, 56},
        {"2003/05/01 23:59:59", jp, 2003, 5, 1, 23, 59, 59},
        {"2003/5/1 0:0:0", jp, 2003, 5, 1, 0, 0, 0},
        {"02003/005/001 0012:0034:0056", jp, 2003, 5, 1, 12, 34, 56},
        {"  2003 / 05 / 01   12 : 34 : 56  ", jp, 2003, 5, 1, 12, 34, 56},
        {"2000/02/29 00:00:01", jp, 2000, 2, 29, 0, 0, 1},
        {"2003/05/01 9:05:07 午後", jp, 2003, 5, 1, 21, 5, 7},
        {"2003/05/01 午前 12:05", jp, 2003, 5, 1, 0, 5, 0},
        {"2003/05/01 12:05:00 PM", jp, 2003, 5, 1, 12, 5, 0},
        {"01.05.2003 12:34:56", dayMonthYearDots(), 2003, 5, 1, 12, 34, 56},
        {"2003. 05. 01.", yearMonthDayDots(), 2003, 5, 1, 0, 0, 0},
        {"05-01-2003 12:34:56", monthDayYearDashes(), 2003, 5, 1, 12, 34, 56},
        {"05/01/2003 9:05:07 pm", english12Hour(), 2003, 5, 1, 21, 5, 7},
        {"05/01/2003 9:05:07 PM", english12Hour(), 2003, 5, 1, 21, 5, 7},
        {"05/01/2003 12:00:00 AM", english12Hour(), 2003, 5, 1, 0, 0, 0},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.text);
        DateTime t;
        // A text that throws ends the whole test here, so later rows are not tried; a wrong value
        // is recorded and the loop goes on. Day counts are compared without a tolerance, so the
        // conversion must reach the very value encodeDateTime gives.
        ASSERT_NO_THROW(t = StrToDateTime(c.text, c.rs));
        EXPECT_EQ(t.days, encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second).days);
    }
}

TEST(RtlStrToDateTime, ATimeAloneFallsOnDayZero) {
    const RegionalSettings jp = RegionalSettings::japanese();
    // Without a date the day part is 30 December 1899, where the count starts, so 0:00 must give
    // exactly 0.0.
    EXPECT_EQ(StrToDateTime(" 12:34:56", jp).days, encodeDateTime(1899, 12, 30, 12, 34, 56).days);
    EXPECT_EQ(StrToDateTime("12:34:56   ", jp).days, encodeDateTime(1899, 12, 30, 12, 34, 56).days);
    EXPECT_EQ(StrToDateTime("0:00", jp).days, 0.0);
}

TEST(RtlStrToDateTime, RejectsWithTheRunTimeLibraryMessage) {
    const RegionalSettings jp = RegionalSettings::japanese();
    // Besides fields out of range or missing, a separator other than the one set is refused, and
    // so is an hour outside 1 to 12 beside a marker: 0:30 AM and 13:00 PM both fail.
    const char* rejected[] = {
        "",
        " ",
        "garbage",
        "2003/05/01 24:00:00",
        "2003/05/01 12:60:00",
        "2003/05/01 12:34:60",
        "2003/02/30 12:34:56",
        "2003/13/01",
        "2003/05/01 xyz",
        "2003/05/01 12",
        "2003/05/01 12:",
        "2003/05/01 12:34:",
        "2003/05",
        "12:34:56xyz",     // a lone time must be followed by blanks only
        " 12:34:56 extra", // likewise
        "2003-05-01 12:34:56",
        "2003/05/01 0:30 AM",
        "2003/05/01 13:00 PM",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        // Caught by hand because the message is checked as well as the type. ADD_FAILURE does not
        // throw, so a text that converts is reported and the next one still runs.
        try {
            StrToDateTime(text, jp);
            ADD_FAILURE() << "converted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid date and time");
        }
    }
}

TEST(RtlStrToDateTime, OtherOrdersReadTheirOwnFieldPositions) {
    // 01.05.2003 is 1 May in day-month order and 5 January in month-day order.
    RegionalSettings mdy = dayMonthYearDots();
    // Only the order differs from dayMonthYearDots, so the two results for one text can differ for
    // no other reason.
    mdy.dateOrder = DateOrder::MonthDayYear;
    EXPECT_EQ(StrToDateTime("01.05.2003", dayMonthYearDots()).days,
              encodeDateTime(2003, 5, 1, 0, 0, 0).days);
    EXPECT_EQ(StrToDateTime("01.05.2003", mdy).days, encodeDateTime(2003, 1, 5, 0, 0, 0).days);
    // Month-day order makes 31 the month. The text must be refused, not read again in another
    // order.
    EXPECT_THROW(StrToDateTime("31.12.2003", mdy), EConvertError);
}

TEST(RtlStrToDateTime, TwoDigitYearsFallInTheFiftyYearWindow) {
    using namespace std::chrono;
    // Taken at run time because the window moves with the current year; system_clock makes this
    // the UTC year.
    const int now = static_cast<int>(year_month_day{floor<days>(system_clock::now())}.year());
    const RegionalSettings jp = RegionalSettings::japanese();
    // Writes the two digits one by one to keep a leading zero: 5 becomes "05/05/01", where
    // to_string(5) alone would give a one-digit year.
    auto yearOf = [&](int twoDigits) {
        const std::string text =
            std::to_string(twoDigits / 10) + std::to_string(twoDigits % 10) + "/05/01";
        return decodeDateTime(StrToDateTime(text, jp)).year;
    };
    // The window runs from now - 50 to now + 49, a hundred years, so each two-digit year has one
    // match. If now were 2030, 30 would give 2030, 79 would give 2079 and 80 would give 1980.
    EXPECT_EQ(yearOf(now % 100), now);
    EXPECT_EQ(yearOf((now + 49) % 100), now + 49);
    EXPECT_EQ(yearOf((now - 50) % 100), now - 50);
    // Three digits are taken as written.
    EXPECT_EQ(decodeDateTime(StrToDateTime("099/05/01", jp)).year, 99);
}

TEST(RtlStrToDateTime, HostileBytesNeverCrash) {
    const RegionalSettings jp = RegionalSettings::japanese();
    // The explicit lengths keep the NUL bytes, at which a plain literal would end: 10 characters
    // of date, the NUL and 9 more make 20.
    const std::string inputs[] = {
        std::string("2003/05/01\0 12:34:56", 20),
        std::string("\0", 1),
        std::string("12:34:56\0", 9),
        "\xff\xfe\x80\x81",
        "\x93\xfa\x95\x74", // Shift-JIS bytes
        "2003/05/01 \xff:\xff",
        std::string(100000, '9'),
        std::string(100000, '9') + "/05/01",
        "2003/05/01 " + std::string(100000, '9') + ":00",
        std::string(100000, ' '),
        "2003/05/01 12:34:56" + std::string(100000, 'x'),
        std::string(50000, '/') + std::string(50000, ':'),
        "-1/-1/-1 -1:-1:-1",
        "9999/12/31 23:59:59",
        "0001/01/01 00:00:00",
        "0000/01/01",
        "10000/01/01",
        "99999999999999999999/1/1 99999999999999999999:1",
    };
    for (const std::string& text : inputs) {
        SCOPED_TRACE(text.substr(0, 40));
        try {
            StrToDateTime(text, jp); // any exception other than EConvertError fails the test
        } catch (const EConvertError& e) {
            // For a text with a NUL, what() read as a C string stops early and could not equal the
            // full message, so only the exception type counts there.
            if (text.find('\0') == std::string::npos) {
                EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid date and time");
            }
        }
    }
    // The message carries the text as given; what() reads it only up to a NUL byte.
    const std::string withNul("x\0y", 3);
    try {
        StrToDateTime(withNul, jp);
        ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 2), "'x");
    }
}

} // namespace
} // namespace tavrine
