// Byte-level facts of CP932 text that the settings file's parser needs.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrine {

// True for a byte that starts a two-byte CP932 character. The second byte may be any of
// 0x40 to 0xFC, ASCII letters and "]" included, so it must never be read as a character.
constexpr bool isCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Equal, ignoring the case of ASCII letters only; two-byte characters compare exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Position of the first `c` (an ASCII character) that stands on its own, or npos.
std::size_t findCp932Char(std::string_view text, char c);

// Length of the longest start of `text` of at most `maxBytes` bytes that does not split a
// two-byte character.
std::size_t cp932PrefixLength(std::string_view text, std::size_t maxBytes);

} // namespace tavrine
