// Which value a read finds in a profile text, as the Windows profile functions find it.
#include "core/settings/ProfileText.h"
#include "core/settings/SettingsKeys.h"
#include "core/settings/TIniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrine {
namespace {

// Checks how a value is looked up in settings text, first on strings alone and then through files
// on disk. The table pairs each text with the value expected for one key, and findProfileValue is
// run over every row without touching a file. The remaining tests go through TIniFile in a
// temporary folder, where conversion to integer or boolean, defaults, the length limit and the
// object's stored reading come into play. Those tests construct the object before the file exists,
// which works because the file is read at the first Read call and not by the constructor.
struct ReadCase {
    const char* name;
    std::string text;
    // std::nullopt means no entry was found, while "" means an entry with an empty value; the two
    // must stay distinct, because only a missing entry lets a caller fall back to its default.
    std::optional<std::string> value; // of "Interval" in "Tavrine"
};

// Several rows fix an order of steps. Blanks are trimmed before quotes are removed, so the blanks
// in " 20 " survive inside the quotes. Only one matching pair goes, so ""20"" still yields "20"
// with its quotes. The search also ends with the first section of the name: an Interval in a
// second [Tavrine] is not found.
const ReadCase readCases[] = {
    {"plain", "[Tavrine]\r\nInterval=20\r\n", "20"},
    {"blanks and tabs trimmed", "[Tavrine]\r\n \tInterval \t=  20\t \r\n", "20"},
    {"names ignore case", " [ tavrine ] \r\nINTERVAL=20\r\n", "20"},
    {"LF-only lines", "[Tavrine]\nInterval=20\n", "20"},
    {"CR-only lines (an old Mac editor's)", "[Tavrine]\rRun=1\rInterval=20\r", "20"},
    {"a lone CR ends a line among CR LF lines", "[Tavrine]\r\nRun=1\rInterval=20\r\n", "20"},
    {"CR-only lines, the key in the next section", "[Other]\rx=1\r[Tavrine]\rInterval=20", "20"},
    {"unterminated last line", "[Tavrine]\r\nInterval=20", "20"},
    {"empty value is a value", "[Tavrine]\r\nInterval=\r\n", ""},
    {"split at the first =", "[Tavrine]\r\nInterval=a=b\r\n", "a=b"},
    {"double quotes removed", "[Tavrine]\r\nInterval=\" 20 \"\r\n", " 20 "},
    {"single quotes removed", "[Tavrine]\r\nInterval='20'\r\n", "20"},
    {"one pair only", "[Tavrine]\r\nInterval=\"\"20\"\"\r\n", "\"20\""},
    {"unmatched quotes stay", "[Tavrine]\r\nInterval=\"20'\r\n", "\"20'"},
    {"a lone quote stays", "[Tavrine]\r\nInterval=\"\r\n", "\""},
    {"empty quotes", "[Tavrine]\r\nInterval=\"\"\r\n", ""},
    {"comment is no entry", "[Tavrine]\r\n;Interval=20\r\n  ; Interval=30\r\n", std::nullopt},
    {"a line without = is no entry", "[Tavrine]\r\nInterval\r\n", std::nullopt},
    {"only in another section", "[Other]\r\nInterval=20\r\n[Tavrine]\r\n", std::nullopt},
    {"before any section", "Interval=20\r\n[Tavrine]\r\n", std::nullopt},
    {"the first section of the name counts", "[Tavrine]\r\nRun=1\r\n[Tavrine]\r\nInterval=20\r\n",
     std::nullopt},
    {"the first entry counts", "[Tavrine]\r\nInterval=20\r\nInterval=30\r\n", "20"},
    {"no section", "", std::nullopt},
    // "ゾ" is 83 5D: its second byte is "]", which must not end the header.
    {"header ends at the first real ]", "[Tavrine] ; \x83\x5D\r\nInterval=20\r\n", "20"},
    {"a header without ] is no header", "[Tavrine\r\nInterval=20\r\n", std::nullopt},
};

TEST(IniFileProfileRead, FindsTheValueAsTheProfileFunctionsDo) {
    for (const ReadCase& c : readCases)
        EXPECT_EQ(findProfileValue(c.text, "Tavrine", "Interval"), c.value) << c.name;
}

TEST(IniFileProfileRead, ReadsAFileWrittenInTheWindowsForm) {
    test::TempDir dir;
    TIniFile ini(dir.file("clock.ini"));
    // As Notepad on Windows saves it: CP932, CR LF, a comment, another section, odd spacing.
    test::writeFile(ini.FileName(), "; \x90\xDD\x92\xE8\r\n" // "; 設定"
                                    "[Ports]\r\nCOM3=/dev/ttyUSB0\r\n\r\n"
                                    "[TAVRINE]\r\n"
                                    "Interval = 30\r\n"
                                    "NoAdjustTime=-5\r\n"
                                    "COM=\"COM3\"\r\n"
                                    "run=1\r\n"
                                    "temperature=0x1\r\n"
                                    "CSVlog=yes\r\n"
                                    "Memo=\x8E\x9E\x8C\x76\r\n"); // "時計"
    EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyInterval, DefaultInterval), 30);
    EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyNoAdjustTime, DefaultNoAdjustTime), -5);
    EXPECT_EQ(ini.ReadString(SettingsSection, KeyCom, DefaultCom), "COM3");
    EXPECT_TRUE(ini.ReadBool(SettingsSection, KeyRun, DefaultRun));
    // 0x1 is read as hexadecimal 1, and a non-zero integer is true.
    EXPECT_TRUE(ini.ReadBool(SettingsSection, KeyTemperature, DefaultTemperature));
    // "yes" is not an integer, so the false here is the default passed in and not a value from the
    // file.
    EXPECT_FALSE(ini.ReadBool(SettingsSection, KeyCsvLog, DefaultCsvLog));
    // The file holds the CP932 bytes 8E 9E 8C 76, so this passes only if the read converts them to
    // the encoding of this literal.
    EXPECT_EQ(ini.ReadString(SettingsSection, "Memo", ""), "時計");

    // The check box's lower-case key writes that same entry, and nothing else changes.
    const std::string before = test::readFile(ini.FileName());
    ini.WriteBool(SettingsSection, KeyTemperatureClick, false);
    std::string expected = before;
    // 15 is the length of "temperature=0x1". The key keeps the spelling it has in the file and
    // only its value changes; comparing the whole text also shows that the comment, odd spacing
    // and other section survive.
    expected.replace(expected.find("temperature=0x1"), 15, "temperature=0");
    EXPECT_EQ(test::readFile(ini.FileName()), expected);
    // With true as the default, false can only come from the 0 just written.
    EXPECT_FALSE(ini.ReadBool(SettingsSection, KeyTemperature, true));
}

TEST(IniFileProfileRead, MissingFileSectionOrKeyGivesTheDefaults) {
    test::TempDir dir;
    TIniFile ini(dir.file("clock.ini"));
    // The expected values are literals, not the Default constants, so changing a constant by
    // accident fails here.
    auto expectDefaults = [&] {
        EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyInterval, DefaultInterval), 10);
        EXPECT_EQ(ini.ReadInteger(SettingsSection, KeyNoAdjustTime, DefaultNoAdjustTime), 60);
        EXPECT_EQ(ini.ReadString(SettingsSection, KeyCom, DefaultCom), "COM1");
        EXPECT_FALSE(ini.ReadBool(SettingsSection, KeyRun, DefaultRun));
        EXPECT_FALSE(ini.ReadBool(SettingsSection, KeyTemperature, DefaultTemperature));
        EXPECT_FALSE(ini.ReadBool(SettingsSection, KeyCsvLog, DefaultCsvLog));
    };
    expectDefaults();
    EXPECT_FALSE(test::fileExists(ini.FileName())) << "reading must not create the file";
    test::writeFile(ini.FileName(), "[Other]\r\nInterval=3\r\n");
    expectDefaults();
    test::writeFile(ini.FileName(), "[Tavrine]\r\nMemo=x\r\n");
    expectDefaults();
}

TEST(IniFileProfileRead, ReadsAtMost2047BytesWithoutSplittingACharacter) {
    test::TempDir dir;
    TIniFile ini(dir.file("t.ini"));
    test::writeFile(ini.FileName(), "[Tavrine]\r\nA=" + std::string(3000, 'a') +
                                        "\r\nB=" + std::string(2046, 'b') + "\x8E\x9E" + "\r\n");
    EXPECT_EQ(ini.ReadString("Tavrine", "A", ""), std::string(2047, 'a'));
    // The 2047th byte would be 8E, the first half of a two-byte character, so the value stops at
    // 2046 bytes.
    EXPECT_EQ(ini.ReadString("Tavrine", "B", ""), std::string(2046, 'b'));
}

// One object reads the file once, so that all the keys of a run come from one reading; a new
// one sees the file as it is now, and an object's own write is what it reads after.
TEST(IniFileProfileRead, OneObjectReadsTheFileOnceANewOneSeesItAsItIsNow) {
    test::TempDir dir;
    TIniFile ini(dir.file("t.ini"));
    test::writeFile(ini.FileName(), "[Tavrine]\r\nCOM=COM3\r\n");
    EXPECT_EQ(ini.ReadString("Tavrine", "COM", "COM1"), "COM3");
    test::writeFile(ini.FileName(), "[Tavrine]\r\nCOM=COM5\r\nRun=1\r\n");
    EXPECT_EQ(ini.ReadString("Tavrine", "COM", "COM1"), "COM3");
    // Run=1 is already on disk, but this object still answers from its first reading, which had no
    // Run, and so gives the default.
    EXPECT_EQ(ini.ReadString("Tavrine", "Run", "0"), "0");
    EXPECT_EQ(TIniFile(ini.FileName()).ReadString("Tavrine", "COM", "COM1"), "COM5");

    ini.WriteString("Tavrine", "Interval", "20");
    EXPECT_EQ(ini.ReadString("Tavrine", "Interval", "10"), "20");
    // COM5 replaces the COM3 this object held until now; writing from the old reading would have
    // undone the other change to the file.
    EXPECT_EQ(ini.ReadString("Tavrine", "COM", "COM1"), "COM5") << "the write read the file afresh";
}

} // namespace
} // namespace tavrine
