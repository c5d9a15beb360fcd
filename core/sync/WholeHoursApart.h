// How far a receiver's reading lies from the PC clock in whole hours or whole days: a receiver
// in another time zone than the PC's, or a date that has not turned at midnight.
#pragma once

#include "core/system/Instant.h"

#include <cmath>

namespace tavrine {

// Whole hours (one or more, not whole days) between two instants that are that far apart to
// within a minute. 0 otherwise.
inline int wholeHoursApart(SysTime radio, SysTime pc) {
    const double seconds = secondsBetween(pc, radio);
    const double hours = std::round(seconds / 3600);
    const bool wholeHours = hours != 0 && std::fabs(seconds - hours * 3600) <= 60;
    return wholeHours && std::fmod(hours, 24) != 0 ? static_cast<int>(hours) : 0;
}

// One or more whole days apart, to within a minute.
inline bool wholeDaysApart(SysTime radio, SysTime pc) {
    constexpr int SecondsPerDay = 86400;
    const double days = std::round(secondsBetween(pc, radio) / SecondsPerDay);
    return days != 0 && std::fabs(secondsBetween(pc, radio) - days * SecondsPerDay) <= 60;
}

} // namespace tavrine
