// The Windows profile (INI) text on CP932 bytes: reading one value and changing one value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

// Rules shared by both functions, as the Windows profile functions apply them:
// - "[Name]" starts a section (blanks allowed around the line and the name; the name ends at
//   the first "]"); "key=value" is an entry, split at the first "="; a line whose first
//   non-blank character is ";" is a comment; other lines belong to no entry.
// - Section and key names compare without regard to the case of ASCII letters; the first
//   section of a name and the first entry of a key in it are the ones that count.
// - Lines end in CR LF, LF or a lone CR, alike; blanks are spaces and tabs.

// The value of `key` in `section`, trimmed of surrounding blanks and with one pair of
// matching surrounding quotes (" or ') removed. Nothing when the section or key is missing.
std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// One line of a profile text, as byte offsets into it.
struct ProfileLine {
    std::size_t begin;      // first byte of the line
    std::size_t contentEnd; // end of its text, before its line end
    std::size_t end;        // after its line end (== contentEnd on an unterminated last line)
};

// A profile text split into its lines once, so that every value a program reads is taken from
// one reading of its file.
class ProfileLines {
public:
    explicit ProfileLines(std::string text = {});
    // As findProfileValue.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

private:
    std::string text_;
    std::vector<ProfileLine> lines_;
};

// `text` with `key` in `section` set to `value`, every other byte as it was:
// - an existing entry's line becomes "<key as spelled in the file>=<value>";
// - a missing key is inserted after the last non-blank line of its section;
// - a missing section is appended at the end of the text as "[section]" and "key=value" lines,
//   without a blank line before it.
// New lines end like the first line of the text (CR LF, LF or CR; CR LF when it has none); an
// unterminated last line gets that line end before anything is added after it. `value` is
// written as it is.
std::string setProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value);

} // namespace tavrine
