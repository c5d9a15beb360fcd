/*
 * Turns text into a signed 32-bit integer: parseInt32 strips blanks, sign and prefix and hands the
 * bare digits to parseHex or parseDecimal, and StrToInt throws where parseInt32 comes back empty.
 */
#include "core/rtl/IntegerText.h"

#include "core/rtl/DateTimeText.h"

namespace tavrine {
namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<int> parseHex(std::string_view digits, bool negative) {
    std::uint32_t v = 0;
    for (char c : digits) {
        int d = hexDigitValue(c);
        // Tested before the shift, so no set bit is pushed out: "$100000000" fails at its ninth
        // digit, while leading zeros cost nothing.
        if (d < 0 || v > 0x0FFFFFFFu) return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    // Unsigned negation wraps, so "-$1" becomes 0xFFFFFFFF and is returned as -1.
    if (negative) v = 0u - v;
    return static_cast<int>(v); // two's complement: the pattern, taken as signed
}

std::optional<int> parseDecimal(std::string_view digits, bool negative) {
    constexpr std::uint64_t limit = 2147483648u; // magnitude of the most negative value
    std::uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, which keeps v far from 64-bit overflow however long the text
        // is.
        if (v > limit) return std::nullopt;
    }
    if (negative) return static_cast<int>(0 - v); // -2147483648 included
    if (v == limit) return std::nullopt;
    return static_cast<int>(v);
}

} // namespace

std::optional<std::int32_t> parseInt32(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    // A lone "-" or "0x" must stop here, because both parsers would return 0 for an empty digit
    // string.
    if (s.empty()) return std::nullopt;
    return hex ? parseHex(s, negative) : parseDecimal(s, negative);
}

std::int32_t StrToInt(const std::string& text) {
    if (auto value = parseInt32(text)) return *value;
    throw EConvertError("'" + text + "' is not a valid integer value");
}

} // namespace tavrine
