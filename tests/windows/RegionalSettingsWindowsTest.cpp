// The user's locale pictures mapped to the regional forms, and the Japanese form kept for each
// part that cannot be mapped.
#include "platform/windows/RegionalSettingsWindows.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

// One row of the table. The forms stand in the order date picture, time picture, AM text, PM text
// and decimal separator; the members after them are what the mapping must give.
struct LocaleCase {
    const char* name;
    LocaleInfoForms forms;
    DateOrder order;
    char dateSeparator;
    char timeSeparator;
    bool twelveHour;
    // True for an "HH" picture, false for "H" and "h". A time picture that cannot be mapped also
    // expects false, since the Japanese form then replaces the hour's form too.
    bool leadingZero;
    // True only where "tt" stands ahead of the hours, as in "tt h:mm:ss"; 24-hour rows expect
    // false.
    bool amPmBefore;
    char decimal;
};

TEST(RegionalSettingsWindows, MapsTheLocalesPictures) {
    using D = DateOrder;
    // The date, the time and the decimal separator fall back independently of each other. In the
    // "month name" row the date becomes year, month, day with '/', whatever order the picture had.
    // In "spaced time separator" the date maps, but " h " is longer than the one character a
    // separator can hold, so the "HH" before it is dropped as well; its decimal sign takes two
    // bytes in UTF-8 and gives way to '.'.
    const LocaleCase cases[] = {
        {"ja-JP",
         {"yyyy/MM/dd", "H:mm:ss", "午前", "午後", "."},
         D::YearMonthDay,
         '/',
         ':',
         false,
         false,
         false,
         '.'},
        {"en-US",
         {"M/d/yyyy", "h:mm:ss tt", "AM", "PM", "."},
         D::MonthDayYear,
         '/',
         ':',
         true,
         false,
         false,
         '.'},
        {"de-DE",
         {"dd.MM.yyyy", "HH:mm:ss", "", "", ","},
         D::DayMonthYear,
         '.',
         ':',
         false,
         true,
         false,
         ','},
        {"ko-KR",
         {"yyyy-MM-dd", "tt h:mm:ss", "오전", "오후", "."},
         D::YearMonthDay,
         '-',
         ':',
         true,
         false,
         true,
         '.'},
        {"fi-FI",
         {"d.M.yyyy", "H.mm.ss", "ap.", "ip.", ","},
         D::DayMonthYear,
         '.',
         '.',
         false,
         false,
         false,
         ','},
        {"quoted separator",
         {"dd'/'MM'/'yyyy", "HH:mm:ss", "", "", "."},
         D::DayMonthYear,
         '/',
         ':',
         false,
         true,
         false,
         '.'},
        // Forms the regional settings cannot hold keep the Japanese form for that part.
        {"era",
         {"gg y/M/d", "H:mm:ss", "", "", "."},
         D::YearMonthDay,
         '/',
         ':',
         false,
         false,
         false,
         '.'},
        {"month name",
         {"dd-MMM-yy", "H:mm:ss", "", "", "."},
         D::YearMonthDay,
         '/',
         ':',
         false,
         false,
         false,
         '.'},
        {"two-character separators",
         {"yyyy. M. d.", "H:mm:ss", "", "", "."},
         D::YearMonthDay,
         '/',
         ':',
         false,
         false,
         false,
         '.'},
        {"spaced time separator",
         {"yyyy/MM/dd", "HH' h 'mm", "", "", "\xC2\xB7"},
         D::YearMonthDay,
         '/',
         ':',
         false,
         false,
         false,
         '.'},
        {"empty", {"", "", "", "", ""}, D::YearMonthDay, '/', ':', false, false, false, '.'},
    };
    for (const LocaleCase& c : cases) {
        const RegionalSettings r = regionalSettingsFromLocaleInfo(c.forms);
        // EXPECT rather than ASSERT, so one wrong part does not hide the others; the row's name
        // tells which case failed.
        EXPECT_EQ(r.dateOrder, c.order) << c.name;
        EXPECT_EQ(r.dateSeparator, c.dateSeparator) << c.name;
        EXPECT_EQ(r.timeSeparator, c.timeSeparator) << c.name;
        EXPECT_EQ(r.twelveHourClock, c.twelveHour) << c.name;
        EXPECT_EQ(r.hourLeadingZero, c.leadingZero) << c.name;
        EXPECT_EQ(r.amPmBeforeTime, c.amPmBefore) << c.name;
        EXPECT_EQ(r.decimalSeparator, c.decimal) << c.name;
    }
}

TEST(RegionalSettingsWindows, TwelveHourClocksTakeTheLocalesTexts) {
    const RegionalSettings korean =
        regionalSettingsFromLocaleInfo({"yyyy-MM-dd", "tt h:mm:ss", "오전", "오후", "."});
    EXPECT_EQ(korean.amText, "오전");
    EXPECT_EQ(korean.pmText, "오후");
    // A 24-hour clock keeps the Japanese texts, which it never shows.
    const RegionalSettings german =
        regionalSettingsFromLocaleInfo({"dd.MM.yyyy", "HH:mm:ss", "", "", ","});
    // The German AM text is empty, so this also shows that an empty text does not overwrite the
    // default.
    EXPECT_EQ(german.amText, RegionalSettings::japanese().amText);
}

} // namespace
} // namespace tavrine
