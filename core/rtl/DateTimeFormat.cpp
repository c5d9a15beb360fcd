// Date-time texts: the log's time stamp, RadioTimeText, TimeToStr and the "yymmdd" date.
#include "core/rtl/DateTimeText.h"

#include <cstdio>

namespace tavrine {
namespace {

// Fields come from decodeDateTime, which rounds to the millisecond as the run-time library's
// formatting does: 12:34:56.9996 is written 12:34:57.
std::string yearMonthDayHourMinuteSecond(DateTime t, char dateSeparator, char timeSeparator) {
    const LocalTime lt = decodeDateTime(t);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d%c%02d%c%02d %02d%c%02d%c%02d", lt.year,
                  dateSeparator, lt.month, dateSeparator, lt.day, lt.hour, timeSeparator, lt.minute,
                  timeSeparator, lt.second);
    return buffer;
}

} // namespace

std::string logTimeStamp(DateTime t) {
    return yearMonthDayHourMinuteSecond(t, '/', ':');
}

std::string RadioTimeText(DateTime t, const RegionalSettings& rs) {
    return yearMonthDayHourMinuteSecond(t, rs.dateSeparator, rs.timeSeparator);
}

std::string TimeToStr(DateTime t, const RegionalSettings& rs) {
    const LocalTime lt = decodeDateTime(t);
    int hour = lt.hour;
    const std::string& amPm = hour < 12 ? rs.amText : rs.pmText;
    if (rs.twelveHourClock) {
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, rs.hourLeadingZero ? "%02d%c%02d%c%02d" : "%d%c%02d%c%02d",
                  hour, rs.timeSeparator, lt.minute, rs.timeSeparator, lt.second);
    const std::string time = buffer;
    // The long time forms put one space between the time and the AM/PM text ("tt h:mm:ss").
    if (!rs.twelveHourClock || amPm.empty()) return time;
    return rs.amPmBeforeTime ? amPm + " " + time : time + " " + amPm;
}

std::string yymmdd(DateTime t) {
    const LocalTime lt = decodeDateTime(t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", (lt.year % 100 + 100) % 100, lt.month,
                  lt.day);
    return buffer;
}

} // namespace tavrine
