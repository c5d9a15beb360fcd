// Calendar arithmetic of the date-time value: proleptic Gregorian, day 0 = 1899-12-30.
#include "core/rtl/DateTime.h"

#include "core/rtl/ExactRounding.h"

#include <algorithm>
#include <cmath>

namespace tavrine {
namespace {

constexpr std::int64_t NanosecondsPerDay = 86'400'000'000'000;
constexpr std::int64_t NanosecondsPerMillisecond = 1'000'000;
// Days from 1970-01-01 back to the date-time value's day 0.
constexpr std::int64_t UnixEpochSerial = 25569;
// Far beyond any year the program meets; keeps every decoded field within int.
constexpr double SerialLimit = 1.0e8;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Splits a value into its calendar day and the time of day in units of `unitNanoseconds`,
// rounded to the nearest unit (ties to even, as the run-time library's Round does).
// A negative value keeps the time in its fraction: -1.25 is 1899-12-29 06:00.
LocalTime decode(DateTime t, std::int64_t unitNanoseconds) {
    double value = std::isfinite(t.days) ? t.days : 0.0;
    value = std::clamp(value, -SerialLimit, SerialLimit);
    const double wholeDays = std::trunc(value);
    const double fraction = std::fabs(value - wholeDays); // exact

    const std::int64_t unitsPerDay = NanosecondsPerDay / unitNanoseconds;
    std::int64_t units =
        roundProductTiesToEven(fraction, static_cast<std::uint64_t>(unitsPerDay)).value_or(0);
    auto serial = static_cast<std::int64_t>(wholeDays);
    if (units >= unitsPerDay) { // rounded up to midnight: the next calendar day
        ++serial;
        units -= unitsPerDay;
    }

    const CivilDate date = civilFromDays(serial - UnixEpochSerial);
    const std::int64_t nanoseconds = units * unitNanoseconds;
    const std::int64_t seconds = nanoseconds / 1'000'000'000;

    LocalTime r;
    r.year = static_cast<int>(date.year);
    r.month = date.month;
    r.day = date.day;
    r.dayOfWeek = static_cast<int>(((serial % 7) + 7 + 6) % 7); // day 0 was a Saturday
    r.hour = static_cast<int>(seconds / 3600);
    r.minute = static_cast<int>(seconds / 60 % 60);
    r.second = static_cast<int>(seconds % 60);
    r.nanosecond = static_cast<std::int32_t>(nanoseconds % 1'000'000'000);
    return r;
}

} // namespace

DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second,
                        std::int32_t nanosecond) {
    // Fields out of their range carry into the next larger one instead of failing.
    const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
    const std::int64_t fullYear = year + floorDiv(monthIndex, 12);
    const int monthOfYear = static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    std::int64_t serial = daysFromCivil(fullYear, monthOfYear, 1) + (day - 1) + UnixEpochSerial;

    std::int64_t timeNs =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1'000'000'000 +
        nanosecond;
    serial += floorDiv(timeNs, NanosecondsPerDay);
    timeNs -= floorDiv(timeNs, NanosecondsPerDay) * NanosecondsPerDay;

    const double timeOfDay = static_cast<double>(timeNs) / static_cast<double>(NanosecondsPerDay);
    const auto days = static_cast<double>(serial);
    return DateTime{serial >= 0 ? days + timeOfDay : days - timeOfDay};
}

bool isValidDate(int year, int month, int day) {
    static constexpr int DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const int last = DaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= last;
}

LocalTime decodeDateTime(DateTime t) {
    return decode(t, NanosecondsPerMillisecond);
}

LocalTime decodeDateTimePrecise(DateTime t) {
    return decode(t, 1);
}

DateTime toDateTime(const LocalTime& t) {
    return encodeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.nanosecond);
}

} // namespace tavrine
