// Times of another time zone, through the system's time-zone database: the receiver may tell
// Japan time to a PC that keeps another zone.
#pragma once

#include "core/rtl/DateTime.h"

#include <optional>
#include <string>

namespace tavrine {

// "local" (any letter case) or empty: this machine's own zone.
bool isLocalZone(const std::string& zone);

// True for "local" and for a zone name of the system's database, such as "Asia/Tokyo".
bool isKnownTimeZone(const std::string& zone);

// A wall-clock time of `zone` as this machine's local time (through UTC); the time itself for
// a local zone. Empty when the zone is unknown or the time does not exist there.
std::optional<DateTime> zoneTimeToLocal(DateTime wall, const std::string& zone);

} // namespace tavrine
