// Wall times of a zone and the instants they name, through the system's time-zone database: the
// receiver may tell Japan time to a PC that keeps another zone. Safe from any thread: nothing
// here changes the process's zone.
#pragma once

#include "core/rtl/DateTime.h"
#include "core/system/Instant.h"

#include <optional>
#include <string>

namespace tavrine {

// "local" (any letter case) or empty: this machine's own zone.
bool isLocalZone(const std::string& zone);

// True for "local" and for a zone name of the system's database, such as "Asia/Tokyo".
bool isKnownTimeZone(const std::string& zone);

// The instant at which the clocks of `zone` show `wall` (its nanoseconds included). A wall time
// that the return to standard time repeats is the one nearer `near`, or none without `near`.
// Empty when the zone is unknown, the time does not exist there (skipped by the change to summer
// time), or it lies outside what an instant holds (1678 to 2262; setting the system clock also
// refuses what lies before 1970).
std::optional<SysTime> zoneWallToInstant(const LocalTime& wall, const std::string& zone,
                                         std::optional<SysTime> near);

// The wall time of `zone` at an instant ("local": this machine's); the instant's own UTC time
// when the zone is unknown.
LocalTime zoneWallTime(SysTime t, const std::string& zone);

// This machine's local wall time of an instant: for what a person reads (status, log).
DateTime localDateTime(SysTime t);

} // namespace tavrine
