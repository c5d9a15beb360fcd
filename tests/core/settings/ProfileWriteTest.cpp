// One write to the settings file changes one line and keeps every other byte.
#include "core/settings/ProfileText.h"
#include "core/settings/TIniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrine {
namespace {

// A row gives the file before, one key and value written to section "Tavrine", and the exact bytes
// the file must hold after.
struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nothing: no file yet
    const char* key;
    const char* value;
    std::string after;
};

// New lines take the ending the file already uses, CR LF where there is none to follow. An
// unterminated last line is closed before anything is added: "[Other]\rx=1" becomes
// "[Other]\rx=1\r[Tavrine]\rRun=1\r". A changed entry keeps the key's spelling from the file and
// its own line ending, or the lack of one.
const WriteCase writeCases[] = {
    {"no file", std::nullopt, "Interval", "10", "[Tavrine]\r\nInterval=10\r\n"},
    {"empty file", "", "Interval", "10", "[Tavrine]\r\nInterval=10\r\n"},
    {"key in another case keeps its spelling", "[Tavrine]\r\nTemperature=1\r\nCSVlog=0\r\n",
     "temperature", "0", "[Tavrine]\r\nTemperature=0\r\nCSVlog=0\r\n"},
    {"section in another case", "[TAVRINE]\r\nCOM=COM3\r\n", "com", "COM4",
     "[TAVRINE]\r\nCOM=COM4\r\n"},
    {"blanks around the entry are tidied", "[Tavrine]\r\n  Interval = 0x14  \r\n", "Interval", "20",
     "[Tavrine]\r\nInterval=20\r\n"},
    {"key missing: after the section's last line, before the blank and the next section",
     "[Tavrine]\r\nCOM=COM3\r\n\r\n[Other]\r\nx=1\r\n", "Interval", "10",
     "[Tavrine]\r\nCOM=COM3\r\nInterval=10\r\n\r\n[Other]\r\nx=1\r\n"},
    {"key only in another section", "[Ports]\r\nInterval=1\r\n[Tavrine]\r\nRun=0\r\n", "Interval",
     "10", "[Ports]\r\nInterval=1\r\n[Tavrine]\r\nRun=0\r\nInterval=10\r\n"},
    {"section missing: appended at the end", "; mine\r\n[Other]\r\nx=1\r\n", "Run", "1",
     "; mine\r\n[Other]\r\nx=1\r\n[Tavrine]\r\nRun=1\r\n"},
    {"unterminated last line", "[Tavrine]\r\nCOM=COM3", "Run", "1",
     "[Tavrine]\r\nCOM=COM3\r\nRun=1\r\n"},
    {"unterminated last line, section missing", "[Other]\r\nx=1", "Run", "1",
     "[Other]\r\nx=1\r\n[Tavrine]\r\nRun=1\r\n"},
    {"comments, unknown lines and other sections kept",
     "; written by hand\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n[Tavrine]\r\n;Interval=99\r\n"
     "junk line\r\nInterval=5\r\nCOM=COM2\r\n[Last]\r\n",
     "Interval", "20",
     "; written by hand\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\n[Tavrine]\r\n;Interval=99\r\n"
     "junk line\r\nInterval=20\r\nCOM=COM2\r\n[Last]\r\n"},
    {"the first of two entries is the one", "[Tavrine]\r\nRun=0\r\nRun=0\r\n", "Run", "1",
     "[Tavrine]\r\nRun=1\r\nRun=0\r\n"},
    {"LF-only file keeps LF", "[Tavrine]\nInterval=5\n", "CSVlog", "1",
     "[Tavrine]\nInterval=5\nCSVlog=1\n"},
    {"CR-only file keeps CR, the key lands in its section", "[Tavrine]\rInterval=5\r[Other]\rx=1\r",
     "CSVlog", "1", "[Tavrine]\rInterval=5\rCSVlog=1\r[Other]\rx=1\r"},
    {"CR-only entry changed in its line", "[Tavrine]\rRun=0\rInterval=5", "Run", "1",
     "[Tavrine]\rRun=1\rInterval=5"},
    {"unterminated CR-only file, section missing", "[Other]\rx=1", "Run", "1",
     "[Other]\rx=1\r[Tavrine]\rRun=1\r"},
    {"value with blanks and quotes written as it is", "[Tavrine]\r\n", "COM", " 'a' ",
     "[Tavrine]\r\nCOM= 'a' \r\n"},
};

// Each row gets a folder of its own, so the row without a file really starts with none instead of
// finding the t.ini of the row before.
TEST(IniFileProfileWrite, OneWriteChangesOneEntryOnARealFile) {
    for (const WriteCase& c : writeCases) {
        test::TempDir dir;
        TIniFile ini(dir.file("t.ini"));
        if (c.before) test::writeFile(ini.FileName(), *c.before);
        ini.WriteString("Tavrine", c.key, c.value);
        // The whole file is compared, so a stray change to a comment, another section or a line
        // ending fails the row as well.
        EXPECT_EQ(test::readFile(ini.FileName()), c.after) << c.name;
    }
}

// The raw bytes are checked besides the value read back, since a write and a read that shared the
// same wrong encoding would still agree with each other.
TEST(IniFileProfileWrite, JapaneseTextIsStoredAsCp932) {
    test::TempDir dir;
    TIniFile ini(dir.file("t.ini"));
    ini.WriteString("Tavrine", "COM", "時計");
    EXPECT_EQ(test::readFile(ini.FileName()), "[Tavrine]\r\nCOM=\x8E\x9E\x8C\x76\r\n");
    EXPECT_EQ(ini.ReadString("Tavrine", "COM", ""), "時計");
}

// "ア" is 83 41 and "ヂ" is 83 61 in CP932: folding the second byte as a letter would join them.
TEST(IniFileProfileWrite, TwoByteCharactersAreNotFoldedAsLetters) {
    // The key is given as raw CP932 bytes because both functions are called directly on the
    // profile text. The "=" ends the hex escape; a hex digit there would be taken into it.
    const std::string text = "[Tavrine]\r\n\x83\x61=1\r\n";
    // 41 and 61 are "A" and "a" in ASCII, so a fold byte by byte would find the other key here and
    // return "1".
    EXPECT_EQ(findProfileValue(text, "Tavrine", "\x83\x41"), std::nullopt);
    // With no match the write must add a second entry. Had the keys been joined, it would have
    // replaced the 1 of the existing line and lost that setting.
    EXPECT_EQ(setProfileValue(text, "Tavrine", "\x83\x41", "2"),
              "[Tavrine]\r\n\x83\x61=1\r\n\x83\x41=2\r\n");
}

} // namespace
} // namespace tavrine
