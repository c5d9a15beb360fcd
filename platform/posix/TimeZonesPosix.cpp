// Zone conversions with the C library: mktime under the zone asked for, localtime_r under this
// machine's. The program is single-threaded where it converts, so the zone may be switched for
// the length of one mktime.
#include "core/system/TimeZones.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace tavrine {
namespace {

std::string zoneInfoFolder() {
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// Sets TZ for its lifetime and puts the old value back after.
class ZoneScope {
public:
    explicit ZoneScope(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        hadOld_ = std::getenv("TZ") != nullptr;
        setenv("TZ", (":" + zone).c_str(), 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::string old_;
    bool hadOld_ = false;
};

} // namespace

bool isLocalZone(const std::string& zone) {
    if (zone.empty()) return true;
    std::string lower;
    for (char c : zone)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "local";
}

bool isKnownTimeZone(const std::string& zone) {
    if (isLocalZone(zone)) return true;
    // A name of the database, not a path that leads out of it.
    if (zone.front() == '/' || zone.find("..") != std::string::npos) return false;
    struct stat st {};
    return stat((zoneInfoFolder() + "/" + zone).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<DateTime> zoneTimeToLocal(DateTime wall, const std::string& zone) {
    if (isLocalZone(zone)) return wall;
    if (!isKnownTimeZone(zone)) return std::nullopt;
    // To the millisecond: a whole second must not turn into the end of the one before.
    const LocalTime t = decodeDateTime(wall);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    std::time_t utc;
    {
        ZoneScope scope(zone);
        utc = std::mktime(&tm);
    }
    // mktime moves a time that the zone skips; such a reading does not exist there.
    if (tm.tm_hour != t.hour || tm.tm_min != t.minute || tm.tm_mday != t.day) return std::nullopt;
    std::tm local{};
    if (!localtime_r(&utc, &local)) return std::nullopt;
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, t.nanosecond);
}

} // namespace tavrine
