// The log's line format, written by the runs and read back by the history and the CSV form:
// "[yyyy/mm/dd hh:mm:ss] <tag> <text>", each event's kind told by the tag it begins with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrine {

// The tags of a run's events.
inline constexpr std::string_view AdjustTimeTag = "[AdjustTime]";
inline constexpr std::string_view DontAdjustTag = "[Don't Adjust]";
inline constexpr std::string_view ErrorTag = "[Error]";
inline constexpr std::string_view WarningTag = "[Warning]";
inline constexpr std::string_view HintTag = "[Hint]";
inline constexpr std::string_view TemperatureTag = "[Temperature]";
// What holds the port's bytes back (linePathText), logged when it changes.
inline constexpr std::string_view LineTag = "[Line]";

// What ends every line and row of the log.
inline constexpr std::string_view LogLineEnd = "\r\n";

// An event: its tag, a blank and its text.
std::string taggedEvent(std::string_view tag, std::string_view text);
// The text of `event` after `tag` and its blank; empty when the event is not of that tag.
std::optional<std::string_view> eventText(std::string_view event, std::string_view tag);

// A line of the text log: the stamp in brackets, a blank and the event.
std::string logTextLine(std::string_view stamp, std::string_view event);

struct LogTextLine {
    std::string_view stamp; // "yyyy/mm/dd hh:mm:ss", its form not checked
    std::string_view event; // empty when no blank follows the stamp
};
// A line of the text log taken apart; empty when it does not begin with a stamp's brackets.
std::optional<LogTextLine> splitLogTextLine(std::string_view line);

} // namespace tavrine
