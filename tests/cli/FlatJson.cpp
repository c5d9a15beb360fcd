/*
 * Parses text in one pass with a cursor, i_, that the methods of Reader share and move forward.
 * object() drives the parse, calling string() for names and value() for what follows the colon,
 * and skips blanks between them. A failure at any level comes back as an empty optional and ends
 * the whole parse, so no partial map reaches the caller.
 */
#include "tests/cli/FlatJson.h"

#include <cstdlib>
#include <cstring>

namespace tavrine::test {
namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    std::optional<std::map<std::string, JsonValue>> object() {
        std::map<std::string, JsonValue> members;
        blanks();
        if (!take('{')) return std::nullopt;
        blanks();
        // An empty object {} is valid and gives an empty map, which differs from the nothing
        // returned on failure.
        if (!take('}')) {
            // A comma must be followed by another member: in {"a":1,} string() meets the '}' and
            // the parse fails.
            do {
                blanks();
                auto name = string();
                blanks();
                if (!name || !take(':')) return std::nullopt;
                blanks();
                auto v = value();
                // A repeated name is refused rather than letting the later value win.
                if (!v || members.count(*name)) return std::nullopt;
                members[*name] = *v;
                blanks();
            } while (take(','));
            if (!take('}')) return std::nullopt;
        }
        blanks();
        // Anything left after the closing brace, such as a second object, makes the text invalid.
        if (i_ != s_.size()) return std::nullopt;
        return members;
    }

private:
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool word(const char* w) {
        // compare() stops at the end of the text, so a cut-off "tru" is simply unequal. Letters
        // after the word are caught by object(), which then finds neither ',' nor '}'.
        if (s_.compare(i_, std::strlen(w), w) != 0) return false;
        i_ += std::strlen(w);
        return true;
    }
    void blanks() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }

    std::optional<JsonValue> value() {
        JsonValue v;
        if (i_ < s_.size() && s_[i_] == '"') {
            auto text = string();
            if (!text) return std::nullopt;
            v.kind = JsonValue::String;
            v.text = *text;
        } else if (word("true")) {
            v.kind = JsonValue::Bool;
            v.boolean = true;
        } else if (word("false")) {
            v.kind = JsonValue::Bool;
        } else if (word("null")) {
            v.kind = JsonValue::Null;
        } else {
            // c_str() ends in a null character, so reading *start is valid even at the end of the
            // text; it then fails the digit test. Nested '{' and '[' are turned away here too.
            const char* start = s_.c_str() + i_;
            if (*start != '-' && (*start < '0' || *start > '9')) return std::nullopt;
            char* end = nullptr;
            v.number = std::strtod(start, &end);
            if (end == start) return std::nullopt;
            v.kind = JsonValue::Number;
            // strtod reports where it stopped, and the cursor moves on by that many characters.
            i_ += static_cast<std::size_t>(end - start);
        }
        return v;
    }

    // Spreads the bits of the code over one to three bytes; four hex digits never need more than
    // the three-byte form. For example, 0x3042 becomes E3 81 82.
    static void appendUtf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Copies one UTF-8 character; false when the bytes are not one.
    bool utf8Character(std::string& out) {
        const auto lead = static_cast<unsigned char>(s_[i_]);
        // The lead byte decides the length. 80 to BF only continue a character, C0 and C1 would
        // start overlong forms, and F5 upwards lies beyond Unicode; these give 0.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        // The length is checked against the text before the continuation bytes are read.
        if (length == 0 || i_ + length > s_.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s_[i_ + k]) & 0xC0) != 0x80) return false;
        out.append(s_, i_, length);
        i_ += length;
        return true;
    }

    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (i_ < s_.size()) {
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and
            // fail as control characters below.
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c < 0x20) return std::nullopt;
            if (c != '\\') {
                if (!utf8Character(out)) return std::nullopt;
                continue;
            }
            if (++i_ >= s_.size()) return std::nullopt;
            const char e = s_[i_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (i_ + 4 > s_.size()) return std::nullopt;
                const std::string hex = s_.substr(i_, 4);
                char* end = nullptr;
                const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
                // strtoul stops at the first character that is no hex digit, so 12G4 ends after
                // two and is refused.
                if (end != hex.c_str() + 4) return std::nullopt;
                appendUtf8(out, static_cast<unsigned>(code));
                i_ += 4;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    // Held by reference, so the text must outlive the Reader.
    const std::string& s_;
    std::size_t i_ = 0;
};

} // namespace

std::optional<std::map<std::string, JsonValue>> parseFlatJsonObject(const std::string& text) {
    return Reader(text).object();
}

} // namespace tavrine::test
