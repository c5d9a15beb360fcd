#include "core/rtl/Utf8Text.h"

#include <cstddef>
#include <cstdint>

namespace tavrine {
namespace {

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// Decodes the character at `i`; returns its length and sets `codePoint`, or returns the
// length of the invalid part to replace (at least 1) and sets `valid` false.
std::size_t decodeAt(std::string_view s, std::size_t i, std::uint32_t& codePoint, bool& valid) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    valid = false;
    if (lead < 0x80) {
        codePoint = lead;
        valid = true;
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // past U+10FFFF
    } else {
        return 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) return k;
        const unsigned char next = byte(i + k);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) return k;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    valid = true;
    return length;
}

bool isControl(std::uint32_t c) {
    return (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

} // namespace

std::string printableText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t codePoint = 0;
        bool valid = false;
        const std::size_t length = decodeAt(bytes, i, codePoint, valid);
        if (!valid || isControl(codePoint))
            out += Replacement;
        else
            out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace tavrine
