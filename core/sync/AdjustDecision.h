// The two judgements of a run: may the clock be corrected, and is the correction large.
#pragma once

#include "core/system/Instant.h"

#include <chrono>
#include <cmath>

namespace tavrine {

// |a - b| in minutes, counted in whole microseconds, so that times a whole number of minutes
// apart are exactly that many minutes apart; without overflow for instants any distance apart.
inline long double differenceMinutes(SysTime a, SysTime b) {
    const SplitInstant x = splitInstant(a), y = splitInstant(b);
    const long long subsecondMicros = std::chrono::round<std::chrono::microseconds>(
                                          std::chrono::nanoseconds(x.nanoseconds - y.nanoseconds))
                                          .count();
    const long long micros = std::llabs((x.seconds - y.seconds) * 1000000 + subsecondMicros);
    return static_cast<long double>(micros) / 60e6L;
}

// Limit 0: always; otherwise only a difference strictly below the limit (a negative limit
// therefore never allows a correction).
inline bool mayAdjust(long double differenceMinutes, int limitMinutes) {
    return limitMinutes == 0 || differenceMinutes < limitMinutes;
}

// More than half a second, 0.5 itself not counting. Compared in whole microseconds: date-time
// values carry no finer resolution, and a 0.5 s correction must not turn into 0.5000001.
inline bool needsCaution(double adjustmentSeconds) {
    return std::llround(std::fabs(adjustmentSeconds) * 1e6) > 500000;
}

} // namespace tavrine
