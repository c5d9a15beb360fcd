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

// The date reply's parts: "yyyy/mm/dd WWW", the weekday in English capitals (SUN to SAT).
struct ReceiverDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int weekday = 0; // 0 = Sunday
};
std::optional<ReceiverDate> parseReceiverDate(const std::string& reply);

// The time reply's parts: "hh:mm:ss" on a 24-hour clock.
struct ReceiverTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
};
std::optional<ReceiverTime> parseReceiverTime(const std::string& reply);

// The date-time the two replies name. A reply of the right form that is no valid date or time
// (month 13, hour 24) throws EConvertError "'<yyyy/mm/dd> <hh:mm:ss>' is not a valid date and
// time", as the run-time library's conversion does.
DateTime receiverDateTime(const ReceiverDate& date, const ReceiverTime& time);

// True when the weekday the receiver told is the weekday of its date.
bool weekdayAgrees(const ReceiverDate& date);

} // namespace tavrine
