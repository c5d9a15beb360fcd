// Regional forms read from POSIX locales: real locales compiled into a temporary folder, and
// the mapping of locale format texts that no installed locale shows.
#include "platform/posix/RegionalSettingsPosix.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace tavrine {
namespace {

namespace fs = std::filesystem;

// Checks the regional form read in two ways: from real locales picked through environment
// variables, and from locale format texts passed in directly. The fixture's tests start with the
// locale variables cleared, and those that need a real locale compile it and point LOCPATH at it
// before they read. The table test needs no locale at all. Expected values start from the Japanese
// form and change just the fields the locale replaces. The comparison here goes field by field, so
// a failure names the field, and a field added to RegionalSettings goes unchecked until it is
// added here.
void expectSame(const RegionalSettings& actual, const RegionalSettings& expected) {
    EXPECT_EQ(actual.dateOrder, expected.dateOrder);
    EXPECT_EQ(actual.dateSeparator, expected.dateSeparator);
    EXPECT_EQ(actual.timeSeparator, expected.timeSeparator);
    EXPECT_EQ(actual.twelveHourClock, expected.twelveHourClock);
    EXPECT_EQ(actual.hourLeadingZero, expected.hourLeadingZero);
    EXPECT_EQ(actual.amText, expected.amText);
    EXPECT_EQ(actual.pmText, expected.pmText);
    EXPECT_EQ(actual.amPmBeforeTime, expected.amPmBeforeTime);
    EXPECT_EQ(actual.decimalSeparator, expected.decimalSeparator);
}

// Sets locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment {
public:
    LocaleEnvironment() {
        for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG", "LOCPATH"}) {
            const char* value = std::getenv(name);
            // Unset is kept apart from set but empty, so that the destructor restores either one
            // exactly. The text is copied because getenv's pointer need not survive the unsetenv
            // below.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // The destructor restores just the names the constructor saved, so a variable outside that
    // list would leak into later tests.
    void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class RtlRegionalSettingsPosix : public testing::Test {
protected:
    ~RtlRegionalSettingsPosix() override {
        std::error_code ignored;
        // The error_code overload does not throw, as a destructor must not, and a folder that was
        // never made is no error.
        fs::remove_all(localeDir_, ignored);
    }

    // Compiles one locale into a folder of this test (a second or two) and points LOCPATH at it.
    void compileLocale(const std::string& language) {
        fs::create_directories(localeDir_);
        const fs::path target = localeDir_ / (language + ".UTF-8");
        // The slash in the target has localedef write a folder there instead of adding to the
        // system's locale archive. With -c it writes output despite warnings, so the folder's
        // existence is the test of success, not the exit status.
        const std::string command =
            "localedef -c -i " + language + " -f UTF-8 '" + target.string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        ASSERT_TRUE(fs::exists(target)) << "localedef (Debian package locales) made no " << target;
        env_.set("LOCPATH", localeDir_.string());
    }

    RegionalSettings readWithLocale(const std::string& language) {
        compileLocale(language);
        env_.set("LC_ALL", language + ".UTF-8");
        return readPlatformRegionalSettings();
    }

    LocaleEnvironment env_;
    // The process id keeps test programs that run at the same time out of each other's folders.
    const fs::path localeDir_ =
        fs::temp_directory_path() / ("tavrine-locales-" + std::to_string(getpid()));
};

TEST_F(RtlRegionalSettingsPosix, TheCLocaleGivesTheJapaneseForm) {
    expectSame(readPlatformRegionalSettings(), RegionalSettings::japanese()); // nothing set
    for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(name);
        env_.set("LC_ALL", name);
        expectSame(readPlatformRegionalSettings(), RegionalSettings::japanese());
    }
}

TEST_F(RtlRegionalSettingsPosix, AnUnknownLocaleGivesTheJapaneseForm) {
    env_.set("LC_ALL", "xx_NOWHERE.UTF-8");
    expectSame(readPlatformRegionalSettings(), RegionalSettings::japanese());
}

TEST_F(RtlRegionalSettingsPosix, GermanLocaleWithoutTouchingTheProcessLocale) {
    // Called with a null locale, setlocale only asks. The answer is copied because a later
    // setlocale call may overwrite it.
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    RegionalSettings expected = RegionalSettings::japanese();
    expected.dateOrder = DateOrder::DayMonthYear;
    expected.dateSeparator = '.';
    expected.hourLeadingZero = true;
    expected.amText = "";
    expected.pmText = "";
    expected.decimalSeparator = ',';
    expectSame(readWithLocale("de_DE"), expected);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale);
    // A comma here would mean that the read had changed how the whole process formats and parses
    // numbers.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST_F(RtlRegionalSettingsPosix, UnitedStatesLocale) {
    RegionalSettings expected = RegionalSettings::japanese();
    expected.dateOrder = DateOrder::MonthDayYear;
    expected.twelveHourClock = true;
    expected.hourLeadingZero = true;
    expected.amText = "AM";
    expected.pmText = "PM";
    expectSame(readWithLocale("en_US"), expected);
}

TEST_F(RtlRegionalSettingsPosix, TimeAndNumberCategoriesAreReadSeparately) {
    compileLocale("de_DE");
    // LC_ALL and LC_TIME are unset, so the time category falls back to LANG and stays Japanese,
    // while LC_NUMERIC outranks LANG for the decimal separator.
    env_.set("LANG", "C");
    env_.set("LC_NUMERIC", "de_DE.UTF-8");
    RegionalSettings expected = RegionalSettings::japanese();
    expected.decimalSeparator = ',';
    expectSame(readPlatformRegionalSettings(), expected);
}

struct FormCase {
    const char* name;
    LanginfoForms forms;
    RegionalSettings expected;
};

// The parameter is a plain function pointer, so the lambdas passed in must capture nothing.
RegionalSettings japaneseWith(void (*change)(RegionalSettings&)) {
    RegionalSettings rs = RegionalSettings::japanese();
    change(rs);
    return rs;
}

TEST(RtlRegionalSettingsFromLanginfo, MapsWhatItCanAndKeepsTheJapaneseFormElsewhere) {
    // An empty format leaves its fields Japanese. Empty AM/PM texts count only beside a time
    // format that maps: "%F" alone keeps the Japanese texts, "%k.%M" clears them.
    const FormCase cases[] = {
        {"Japanese locale: nothing maps",
         {"%Y年%m月%d日", "%H時%M分%S秒", "%p%I時%M分%S秒", "午前", "午後", true, "."},
         RegionalSettings::japanese()},
        {"ISO date through %F",
         {"%F", "", "", "", "", true, ""},
         japaneseWith([](RegionalSettings& rs) { rs.dateSeparator = '-'; })},
        {"%D is month/day/year",
         {"%D", "", "", "", "", true, ""},
         japaneseWith([](RegionalSettings& rs) { rs.dateOrder = DateOrder::MonthDayYear; })},
        {"separator repeated after the date",
         {"%Y. %m. %d.", "", "", "", "", true, ""},
         japaneseWith([](RegionalSettings& rs) { rs.dateSeparator = '.'; })},
        {"day without padding",
         {"%e/%m/%Y", "", "", "", "", true, ""},
         japaneseWith([](RegionalSettings& rs) { rs.dateOrder = DateOrder::DayMonthYear; })},
        {"weekday in the date",
         {"%a %d/%m/%Y", "", "", "", "", true, ""},
         RegionalSettings::japanese()},
        {"two different separators",
         {"%d.%m-%Y", "", "", "", "", true, ""},
         RegionalSettings::japanese()},
        {"12-hour without padding, text before",
         {"", "%p %-I:%M:%S", "", "a.m.", "p.m.", true, ""},
         japaneseWith([](RegionalSettings& rs) {
             // hourLeadingZero stays as it was: "%-I" writes 9, not 09.
             rs.twelveHourClock = true;
             rs.amPmBeforeTime = true;
             rs.amText = "a.m.";
             rs.pmText = "p.m.";
         })},
        {"%r through T_FMT_AMPM with a zone",
         {"", "%r", "%l:%M:%S %P %Z", "am", "pm", true, ""},
         japaneseWith([](RegionalSettings& rs) {
             // "%r" is replaced by the third text, whose "%l" pads with a space, not a zero; the
             // trailing zone does not stop the mapping.
             rs.twelveHourClock = true;
             rs.amText = "am";
             rs.pmText = "pm";
         })},
        {"dots, no seconds, space-padded hour",
         {"", "%k.%M", "", "", "", true, ""},
         japaneseWith([](RegionalSettings& rs) {
             rs.timeSeparator = '.';
             rs.amText = "";
             rs.pmText = "";
         })},
        {"non-UTF-8 AM/PM texts are not taken",
         {"", "%H:%M:%S", "", "\xb8\xe1\xc1\xb0", "\xb8\xe1\xb8\xe5", false, ""},
         japaneseWith([](RegionalSettings& rs) { rs.hourLeadingZero = true; })},
        {"decimal comma", {"", "", "", "", "", true, ","}, japaneseWith([](RegionalSettings& rs) {
             // The separator must be one byte and no digit: the two-byte one and the "5" in the
             // cases below leave the Japanese one.
             rs.decimalSeparator = ',';
         })},
        {"multibyte decimal separator",
         {"", "", "", "", "", true, "\xd9\xab"},
         RegionalSettings::japanese()},
        {"broken formats", {"%", "%H", "", "", "", true, "5"}, RegionalSettings::japanese()},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(regionalSettingsFromLanginfo(c.forms), c.expected);
    }
}

} // namespace
} // namespace tavrine
