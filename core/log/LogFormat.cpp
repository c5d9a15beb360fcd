/*
 * Builds and takes apart the log's text lines by fixed positions; the string views handed back
 * point into the caller's text, which must outlive them.
 */
#include "core/log/LogFormat.h"

namespace tavrine {
namespace {

constexpr std::size_t StampLength = 19; // "yyyy/mm/dd hh:mm:ss"

} // namespace

std::string taggedEvent(std::string_view tag, std::string_view text) {
    std::string event(tag);
    event += ' ';
    event += text;
    return event;
}

std::optional<std::string_view> eventText(std::string_view event, std::string_view tag) {
    // The size test comes first so that the character after the tag exists: a bare "[Error]" is
    // refused, while "[Error] " gives an empty text.
    if (event.size() <= tag.size() || event.substr(0, tag.size()) != tag ||
        event[tag.size()] != ' ')
        return std::nullopt;
    return event.substr(tag.size() + 1);
}

std::string logTextLine(std::string_view stamp, std::string_view event) {
    std::string line = "[";
    line += stamp;
    line += "] ";
    line += event;
    return line;
}

std::optional<LogTextLine> splitLogTextLine(std::string_view line) {
    if (line.size() < StampLength + 2 || line[0] != '[' || line[StampLength + 1] != ']')
        return std::nullopt;
    // The bracket closes at index 20, so the blank is at 21 and the event starts at 22.
    const bool blank = line.size() > StampLength + 2 && line[StampLength + 2] == ' ';
    return LogTextLine{line.substr(1, StampLength),
                       blank ? line.substr(StampLength + 3) : std::string_view{}};
}

} // namespace tavrine
