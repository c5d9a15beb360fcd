/*
 * Finds and replaces values in the text of a settings file without disturbing the rest of it.
 * splitLines records each line as offsets into the text, findSection and findEntry search those
 * lines, and both reading and writing go through them, so they agree on which entry counts.
 * Sections, keys and values are views into the caller's text, which must outlive them; results
 * leave as strings of their own.
 */
#include "core/settings/ProfileText.h"

#include "core/settings/Cp932Bytes.h"

#include <utility>

namespace tavrine {
namespace {

using Line = ProfileLine;

// CR LF, LF and a lone CR (an old Mac editor's) each end a line, as the profile functions read
// them.
std::vector<Line> splitLines(std::string_view text) {
    // "a\r\nb" gives {0, 1, 3} and {3, 4, 4}: begin, end of content, and end with the line break.
    // Equal last two offsets mark a last line without a break, which setProfileValue tests for. A
    // break at the very end of the text adds no empty line.
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t eol = text.find_first_of("\r\n", begin);
        if (eol == std::string_view::npos) {
            lines.push_back({begin, text.size(), text.size()});
            break;
        }
        std::size_t end = eol + 1;
        if (text[eol] == '\r' && end < text.size() && text[end] == '\n') ++end;
        lines.push_back({begin, eol, end});
        begin = end;
    }
    return lines;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view contentOf(std::string_view text, const Line& line) {
    return text.substr(line.begin, line.contentEnd - line.begin);
}

// The section name of a header line, or nothing for any other line.
std::optional<std::string_view> sectionNameOf(std::string_view content) {
    std::string_view s = trimBlanks(content);
    if (s.empty() || s.front() != '[') return std::nullopt;
    s.remove_prefix(1);
    // "]" can be the second byte of a two-byte character, so a plain find could cut a name short.
    // Anything after the closing bracket is ignored.
    std::size_t close = findCp932Char(s, ']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimBlanks(s.substr(0, close));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

// The entry of a line that is neither a header, a comment nor a line without "=".
std::optional<Entry> entryOf(std::string_view content) {
    std::string_view s = trimBlanks(content);
    if (s.empty() || s.front() == ';' || sectionNameOf(s)) return std::nullopt;
    // "=" cannot be the second byte of a two-byte character, so a plain search is safe.
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c".
    return Entry{trimBlanks(s.substr(0, eq)), trimBlanks(s.substr(eq + 1))};
}

// Line indexes of a section: its header and the first line after its last line.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

// The first section of that name wins; a later one with the same name is not searched. The span
// runs to the next header of any name or to the end of the text.
std::optional<SectionSpan> findSection(std::string_view text, const std::vector<Line>& lines,
                                       std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionNameOf(contentOf(text, lines[i]));
        if (!name || !equalsIgnoringAsciiCase(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionNameOf(contentOf(text, lines[end])))
            ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

struct FoundEntry {
    std::size_t line;
    Entry entry;
};

// Of duplicate keys the first one counts, for reading and for replacing alike.
std::optional<FoundEntry> findEntry(std::string_view text, const std::vector<Line>& lines,
                                    const SectionSpan& span, std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        auto entry = entryOf(contentOf(text, lines[i]));
        if (entry && equalsIgnoringAsciiCase(entry->key, key)) return FoundEntry{i, *entry};
    }
    return std::nullopt;
}

// The first line's end, so that a file keeps the line ends it has.
std::string_view lineEndOf(std::string_view text, const std::vector<Line>& lines) {
    for (const Line& line : lines)
        if (line.end > line.contentEnd)
            return text.substr(line.contentEnd, line.end - line.contentEnd);
    // Reached when no line has a break, as in an empty text or a single unfinished line.
    return "\r\n";
}

// Takes off one matching pair of quotes. Blanks were trimmed before, so those inside the quotes
// survive; a lone quote fails the size test and stays.
std::string withoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

std::optional<std::string> findValue(std::string_view text, const std::vector<Line>& lines,
                                     std::string_view section, std::string_view key) {
    auto span = findSection(text, lines, section);
    if (!span) return std::nullopt;
    auto found = findEntry(text, lines, *span, key);
    if (!found) return std::nullopt;
    return withoutQuotes(found->entry.value);
}

} // namespace

std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    return findValue(text, splitLines(text), section, key);
}

// The split reads text_ because the parameter has been moved from, so text_ has to be initialised
// before lines_. Repeated look-ups then need no new split.
ProfileLines::ProfileLines(std::string text) : text_(std::move(text)), lines_(splitLines(text_)) {}

std::optional<std::string> ProfileLines::find(std::string_view section,
                                              std::string_view key) const {
    return findValue(text_, lines_, section, key);
}

std::string setProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
    std::vector<Line> lines = splitLines(text);
    std::string_view eol = lineEndOf(text, lines);
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    auto span = findSection(text, lines, section);
    if (!span) {
        out.append(text);
        // An unfinished last line gets its break first, else the new header would be glued onto
        // it.
        if (!lines.empty() && lines.back().end == lines.back().contentEnd) out.append(eol);
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
        return out;
    }

    if (auto found = findEntry(text, lines, *span, key)) {
        const Line& line = lines[found->line];
        out.append(text.substr(0, line.begin));
        // The key keeps the file's spelling, but blanks around it and the value, and old quotes,
        // go: "  Port = COM1 " becomes "Port=COM2". Copying on from contentEnd keeps the line's
        // own break.
        out.append(found->entry.key).append("=").append(value);
        out.append(text.substr(line.contentEnd));
        return out;
    }

    // The new entry goes after the section's last line that is not blank, so blank lines before
    // the next header stay there: adding y=2 to "[A]", "x=1", "", "[B]" puts it right below "x=1".
    // Comments count as lines with content, and an empty section gets the entry right under its
    // header.
    std::size_t last = span->header;
    for (std::size_t i = span->header + 1; i < span->end; ++i)
        if (!trimBlanks(contentOf(text, lines[i])).empty()) last = i;
    const Line& after = lines[last];
    out.append(text.substr(0, after.end));
    if (after.end == after.contentEnd) out.append(eol);
    out.append(key).append("=").append(value).append(eol);
    out.append(text.substr(after.end));
    return out;
}

} // namespace tavrine
