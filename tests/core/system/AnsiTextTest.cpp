// CP932 conversion, alike on every system (iconv on POSIX, code page 932 on Windows): the
// characters SHIFT_JIS lacks, one replacement per character that has no form or per bad
// sequence, and the good text after it kept.
#include "core/system/AnsiText.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

struct AnsiCase {
    const char* name;
    std::string utf8;
    std::string cp932;
};

TEST(AnsiText, ConvertsBothWays) {
    const AnsiCase cases[] = {
        {"ascii", "[AdjustTime] (0.0123s) JJY", "[AdjustTime] (0.0123s) JJY"},
        {"kana and kanji", "時刻合せ", "\x8E\x9E\x8D\x8F\x8D\x87\x82\xB9"},
        {"wave dash of Windows", "～", "\x81\x60"},
        {"circled digit", "①", "\x87\x40"},
        {"half-width kana", "ｱ", "\xB1"},
        {"empty", "", ""},
    };
    for (const AnsiCase& c : cases) {
        EXPECT_EQ(toAnsi(c.utf8), c.cp932) << c.name;
        EXPECT_EQ(fromAnsi(c.cp932), c.utf8) << c.name;
    }
}

TEST(AnsiText, CharactersWithoutAFormBecomeOneQuestionMarkEach) {
    // No best fit: é must not turn into e, and a character beyond the basic plane is one "?".
    EXPECT_EQ(toAnsi("caf\xC3\xA9"), "caf?");
    EXPECT_EQ(toAnsi("a\xF0\x9F\x98\x80"
                     "b"),
              "a?b");
    EXPECT_EQ(toAnsi("\xE6\x99\x82\xF0\x9F\x98\x80\xE6\x99\x82"), "\x8E\x9E?\x8E\x9E");
}

// A bad sequence is replaced and the conversion goes on with the very next byte (letters from
// "g" on end the hex escapes).
TEST(AnsiText, InvalidUtf8BecomesOneQuestionMarkPerBadSequence) {
    const AnsiCase cases[] = {
        {"byte that no character has", "a\xFFz", "a?z"},
        {"continuation byte without a lead", "a\x80z", "a?z"},
        {"character cut short before ASCII", "\xE6\x99z", "?z"},
        {"character cut short before a character", "\xE6\x99\xE6\x99\x82", "?\x8E\x9E"},
        {"four-byte character cut short", "\xF0\x9F\x98z", "?z"},
        {"character cut short at the end", "a\xE6\x99", "a?"},
        {"overlong form", "\xC0\x80z", "??z"},
    };
    for (const AnsiCase& c : cases)
        EXPECT_EQ(toAnsi(c.utf8), c.cp932) << c.name;
}

TEST(AnsiText, InvalidBytesBecomeReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    // A lead byte at the end, a lead byte with a trail byte outside the trail range, an
    // unassigned single byte: each stands alone, and the good characters around survive.
    EXPECT_EQ(fromAnsi("A\x8E"), "A" + replacement);
    EXPECT_EQ(fromAnsi("\x8E\x20"
                       "B"),
              replacement + " B");
    EXPECT_EQ(fromAnsi("\x8E\x9E\xFD\x8E\x9E"), "時" + replacement + "時");
}

} // namespace
} // namespace tavrine
