/*
 * Steps through CP932 text from its start, one character of one or two bytes at a time, because a
 * byte's role depends on what precedes it. Comparing, searching and cutting share charLength, so
 * they agree on where characters begin.
 */
#include "core/settings/Cp932Bytes.h"

namespace tavrine {
namespace {

// Bytes taken by the character starting at `i`; a lead byte at the very end stands alone.
std::size_t charLength(std::string_view text, std::size_t i) {
    return isCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t n = charLength(a, i);
        // Measuring `a` alone is enough: a differing byte ends the comparison, so `b` has the same
        // character lengths up to here.
        if (n == 2) {
            if (a.compare(i, 2, b.substr(i, 2)) != 0) return false;
        } else if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

std::size_t findCp932Char(std::string_view text, char c) {
    for (std::size_t i = 0; i < text.size(); i += charLength(text, i))
        if (text[i] == c) return i;
    return std::string_view::npos;
}

std::size_t cp932PrefixLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = charLength(text, i);
        // With maxBytes 3, two two-byte characters give 2, since the second would end at 4.
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

} // namespace tavrine
