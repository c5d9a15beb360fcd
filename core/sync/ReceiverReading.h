// The receiver's replies read in its own fixed forms, whatever the PC's regional settings: a
// reply is used only when it has its form, and a value is set only when the readings agree.
#pragma once

#include "core/rtl/DateTime.h"

#include <optional>
#include <string>

namespace tavrine {

// The status the receiver sent, less only its two check characters where it plainly has them:
// two hex digits at the end whose removal leaves the word "adjusted" whole, and that are the
// byte sum of the text before them or follow no digit (the end of "2007" is the number's). A line
// without them ("adjusted", "adjusted:NO") is kept as it came.
std::string statusWithoutCheckCharacters(const std::string& line);

// True when a status text says the receiver is adjusted: "adjusted", in any letter case, as a
// word of its own ("unadjusted" is another word), and no word that negates it before it ("not
// adjusted", "un-adjusted", "NG adjusted") or right after it ("adjusted:NO", "adjusted NG",
// "adjusted=0"). A free-running receiver must not start a run, whatever its wording.
bool saysAdjusted(const std::string& status);
// True when the word "adjusted" is there at all, negated or not.
bool hasWordAdjusted(const std::string& status);

// A status line that may be trusted: printable ASCII only (no control or NUL bytes).
bool isPrintableLine(const std::string& line);

// The date reply's parts. The reply is printable text whose first 10 characters are
// "yyyy/mm/dd" in digits; what follows may be absent or anything printable. When it begins (after
// blanks) with an English three-letter weekday (SUN to SAT, any letter case) that weekday is kept,
// to be checked against the date.
// JJY's time code carries the year in two digits: a sound receiver tells 2000 to 2099.
constexpr int FirstReceiverYear = 2000;
constexpr int LastReceiverYear = 2099;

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
