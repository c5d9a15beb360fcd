// The user's regional date, time and number forms, read once from the platform.
#pragma once

#include <string>

namespace tavrine {

enum class DateOrder { YearMonthDay, MonthDayYear, DayMonthYear };

struct RegionalSettings {
    DateOrder dateOrder = DateOrder::YearMonthDay;
    char dateSeparator = '/';
    char timeSeparator = ':';
    bool twelveHourClock = false;
    bool hourLeadingZero = false; // for TimeToStr ("h" or "hh" in the long time form)
    std::string amText = "午前";  // UTF-8
    std::string pmText = "午後";
    bool amPmBeforeTime = false;
    char decimalSeparator = '.';

    // The Japanese form, used where the platform has none or one that cannot be mapped.
    static RegionalSettings japanese() { return {}; }
};

// Reads the platform's current forms (LC_TIME and LC_NUMERIC on POSIX); falls back to japanese().
RegionalSettings readPlatformRegionalSettings();

} // namespace tavrine
