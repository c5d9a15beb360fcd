// The texts the simulated receiver sends, built from its wall time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <random>
#include <string>

namespace tavrine::sim {

// `text` followed by its two check characters: the byte sum modulo 256 in two upper-case hex
// digits ("JJY adjusted" gives "JJY adjusted61"). The program only drops them.
std::string withCheckCharacters(const std::string& text);

// The wall time at a count of seconds since the Unix epoch: in `zone`, a name of the system's
// time-zone database, when one is given; else in a fixed zone `utcOffsetSeconds` east of UTC
// when that is given (Japan: 32400); else in this machine's local zone.
std::tm wallTimeOf(std::int64_t secondsSinceEpoch, const std::string& zone = {},
                   std::optional<int> utcOffsetSeconds = {});

// Date reply: "yyyy/mm/dd" followed by a space and the weekday, for example "2003/05/01 THU".
std::string receiverDateText(const std::tm& local);

// Time reply: "hh:mm:ss" on a 24-hour clock, for example "09:05:07".
std::string receiverTimeText(const std::tm& local);

// A few printable bytes that hold no digit, so they never read as a date or a time.
std::string garbageText(std::mt19937& random);

// `line` with a NUL byte in its middle (a NUL alone for an empty line).
std::string withNulInMiddle(const std::string& line);

// The first half of `line` (rounded down): what a receiver that stops mid-reply sent.
std::string cutLine(const std::string& line);

// `line` with one to three of its bytes replaced by other printable bytes, as line noise gives.
std::string garbledLine(const std::string& line, std::mt19937& random);

} // namespace tavrine::sim
