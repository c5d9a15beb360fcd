// How integer and boolean values read back from the settings file, and how they are written.
#include "core/settings/IniValueForms.h"
#include "core/rtl/IntegerText.h"
#include "core/settings/TIniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>

namespace tavrine {
namespace {

struct ValueCase {
    const char* text; // the value as it stands after "Interval=" in the file
    int integer;      // ReadInteger with default 10
    bool boolean;     // ReadBool with default false
};

const ValueCase valueCases[] = {
    {"abc", 10, false},
    {"0x14", 20, true},
    {"$FFFFFFFF", -1, true},
    {"x7FFFFFFF", INT_MAX, true},
    {"0x100000000", 10, false}, // nine significant digits
    {"$000000001", 1, true},    // leading zeros are not significant
    {"X1f", 31, true},
    {"-$10", -16, true},
    {"-0x80000000", INT_MIN, true},
    {"$", 10, false},
    {"0x", 10, false},
    {"$1G", 10, false},
    {" -5", -5, true},
    {"+7", 7, true},
    {"2147483647", INT_MAX, true},
    {"2147483648", 10, false},
    {"-2147483648", INT_MIN, true},
    {"-2147483649", 10, false},
    {"99999999999999999999", 10, false},
    {"", 10, false},
    {"5", 5, true},
    {"0", 0, false},
    {"007", 7, true},
    {"yes", 10, false},
    {"+-5", 10, false},
    {"1.5", 10, false},
    {"\" 5\"", 5, true}, // quotes removed, then the blank skipped
};

TEST(IniFileValueForms, ReadIntegerAndReadBoolOnRealFiles) {
    test::TempDir dir;
    const std::string path = dir.file("t.ini");
    for (const ValueCase& c : valueCases) {
        test::writeFile(path, std::string("[Tavrine]\r\nInterval=") + c.text + "\r\n");
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("Tavrine", "Interval", 10), c.integer) << '"' << c.text << '"';
        EXPECT_EQ(ini.ReadBool("Tavrine", "Interval", false), c.boolean) << '"' << c.text << '"';
    }
}

TEST(IniFileValueForms, ReadBoolKeepsATrueDefaultForNonIntegers) {
    test::TempDir dir;
    TIniFile ini(dir.file("t.ini"));
    test::writeFile(ini.FileName(), "[Tavrine]\r\nRun=yes\r\nCSVlog=0\r\n");
    EXPECT_TRUE(ini.ReadBool("Tavrine", "Run", true));
    EXPECT_FALSE(ini.ReadBool("Tavrine", "CSVlog", true));
    EXPECT_TRUE(ini.ReadBool("Tavrine", "Missing", true));
}

// Forms the file's own trimming hides: only spaces lead, nothing may follow.
TEST(IniFileValueForms, ParserTakesLeadingSpacesButNothingElseAround) {
    EXPECT_EQ(parseInt32("   -5"), -5);
    EXPECT_EQ(parseInt32("  $10"), 16);
    EXPECT_EQ(parseInt32("\t5"), std::nullopt);
    EXPECT_EQ(parseInt32("5 "), std::nullopt);
    EXPECT_EQ(parseInt32("- 5"), std::nullopt);
    EXPECT_EQ(parseInt32("   "), std::nullopt);
}

TEST(IniFileValueForms, WritesDecimalTextAndOneOrZero) {
    test::TempDir dir;
    TIniFile ini(dir.file("t.ini"));
    ini.WriteInteger("Tavrine", "Interval", -2147483647 - 1);
    ini.WriteInteger("Tavrine", "NoAdjustTime", 60);
    ini.WriteBool("Tavrine", "Run", true);
    ini.WriteBool("Tavrine", "CSVlog", false);
    EXPECT_EQ(test::readFile(ini.FileName()),
              "[Tavrine]\r\nInterval=-2147483648\r\nNoAdjustTime=60\r\nRun=1\r\nCSVlog=0\r\n");
}

} // namespace
} // namespace tavrine
