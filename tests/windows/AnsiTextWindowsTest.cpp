// CP932 through the system's code page 932: the characters SHIFT_JIS lacks, and one
// replacement per character that has no form.
#include "core/system/AnsiText.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

struct AnsiCase {
    const char* name;
    std::string utf8;
    std::string cp932;
};

TEST(AnsiTextWindows, ConvertsBothWays) {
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

TEST(AnsiTextWindows, CharactersWithoutAFormBecomeOneQuestionMarkEach) {
    // No best fit: é must not turn into e, and a character beyond the basic plane is one "?".
    EXPECT_EQ(toAnsi("caf\xC3\xA9"), "caf?");
    EXPECT_EQ(toAnsi("a\xF0\x9F\x98\x80"
                     "b"),
              "a?b");
    EXPECT_EQ(toAnsi("\xE6\x99\x82\xF0\x9F\x98\x80\xE6\x99\x82"), "\x8E\x9E?\x8E\x9E");
}

TEST(AnsiTextWindows, InvalidBytesBecomeReplacementCharacters) {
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
