// The date-time value of the run-time library: days since 1899-12-30, the fraction being the time
// of day.
#pragma once

#include <cstdint>

namespace tavrine {

struct DateTime {
    double days = 0.0;
};

constexpr double OneSecond = 1.0 / 86400.0;

// A broken-down local time, as the system clock is read and set (Windows SYSTEMTIME plus a finer
// part).
struct LocalTime {
    int year = 1899;
    int month = 12;    // 1 to 12
    int dayOfWeek = 6; // 0 = Sunday
    int day = 30;      // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int32_t nanosecond = 0; // 0 to 999999999
};

// Calendar arithmetic on the proleptic Gregorian calendar.
DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second,
                        std::int32_t nanosecond = 0);
bool isValidDate(int year, int month, int day);
// Breaks a value into its parts; the sub-second part is rounded to the nearest millisecond,
// as the run-time library's decoding does.
LocalTime decodeDateTime(DateTime t);
// As decodeDateTime but keeps the nanoseconds (no rounding to milliseconds).
LocalTime decodeDateTimePrecise(DateTime t);
DateTime toDateTime(const LocalTime& t);

} // namespace tavrine
