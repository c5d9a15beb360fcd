// The receiver's replies read in its own fixed forms, whatever the PC's regional settings: a
// reply is used only when it has its form, and a value is set only when the readings agree.
#pragma once

#include "core/rtl/DateTime.h"

#include <optional>
#include <string>

namespace tavrine {

// True when `line` holds "adjusted" as a word of its own: not preceded by a letter ("unadjusted"
// is not adjusted) and not followed by a lower-case letter. Upper-case letters and digits may
// follow, since the receiver's two check characters come right after the text.
bool hasWordAdjusted(const std::string& line);

// A status line that may be trusted: printable ASCII only (no control or NUL bytes).
bool isPrintableLine(const std::string& line);

// The date reply's parts. The reply is printable text whose first 10 characters are
// "yyyy/mm/dd" in digits; what follows may be absent or anything printable. When it begins (after
// blanks) with an English three-letter weekday (SUN to SAT, any letter case) that weekday is kept,
// to be checked against the date.
struct ReceiverDate {
    int year = 0;
    int month = 0;
    int day = 0;
    std::optional<int> weekday; // 0 = Sunday
};
std::optional<ReceiverDate> parseReceiverDate(const std::string& reply);

// The time reply's parts: printable text that begins "hh:mm:ss" in digits on a 24-hour clock;
// whatever printable text follows (check characters, a temperature) is ignored.
struct ReceiverTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};
std::optional<ReceiverTime> parseReceiverTime(const std::string& reply);

// "hh:mm:ss", for messages.
std::string timeText(const ReceiverTime& t);

// Seconds since the receiver's midnight.
inline int secondOfDay(const ReceiverTime& t) {
    return (t.hour * 60 + t.minute) * 60 + t.second;
}

// The wall time the two replies name, in the receiver's zone. A reply of the right form that is
// no valid date or time (month 13, hour 24) throws EConvertError "'<yyyy/mm/dd> <hh:mm:ss>' is
// not a valid date and time", as the run-time library's conversion does.
LocalTime receiverWallTime(const ReceiverDate& date, const ReceiverTime& time);

// True when the receiver told no weekday, or the weekday of its date.
bool weekdayAgrees(const ReceiverDate& date);

} // namespace tavrine
