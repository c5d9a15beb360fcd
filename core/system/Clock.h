// The machine's clocks, as a synchronisation run sees them.
#pragma once

#include "core/rtl/DateTime.h"

#include <cstdint>
#include <string>

namespace tavrine {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps to 0 after 2^32 ms (about 49.7 days).
    virtual std::uint32_t tickCount() const = 0;
    // Nanoseconds of a monotonic clock at full resolution, same start-independent rate as the tick.
    virtual std::int64_t monotonicNanoseconds() const = 0;
    // Local wall-clock time now, as a date-time value (days since 1899-12-30).
    virtual DateTime now() const = 0;
    // Moves the local wall clock to `t` (local time, nanoseconds honoured where the system can).
    // Empty on success, else the system's reason in words.
    virtual std::string setLocalTime(const LocalTime& t) = 0;

    // A value to set, made ready ahead of its moment: the conversion of local time to the
    // system's own time line, and the time-zone files it may read, are done by prepareSet, so that
    // the moment itself costs no more than the system call.
    struct PreparedSet {
        DateTime local;           // the local time as asked
        std::int64_t unixNs = -1; // the same instant since the Unix epoch; -1: left to the set
    };
    // Prepares a set to the local time `t`. The default keeps `t` for setLocalTime.
    virtual PreparedSet prepareSet(DateTime t) const { return {t}; }
    // Sets the prepared value moved `laterNs` forward (how late its moment came). Empty on
    // success, else the system's reason, as setLocalTime.
    virtual std::string setPrepared(const PreparedSet& set, std::int64_t laterNs) {
        const double laterDays = static_cast<double>(laterNs) / 1e9 * OneSecond;
        return setLocalTime(decodeDateTimePrecise(DateTime{set.local.days + laterDays}));
    }
};

// The real clocks of this machine. Only the shipped program may use it.
Clock& systemClock();

// Nanoseconds since the Unix epoch of a local time in this machine's time zone; -1 when the
// system clock cannot hold it (before 1970, after 2262). A time that the return to standard
// time repeats is taken as the one nearer `nearUnixNs`.
std::int64_t localTimeToUnixNs(const LocalTime& t, std::int64_t nearUnixNs = 0);

// This machine's real-time clock: nanoseconds since the Unix epoch (UTC).
std::int64_t unixNanosecondsNow();

// The local time, in this machine's time zone, of an instant in nanoseconds since the epoch.
DateTime unixNsToLocalTime(std::int64_t unixNs);

} // namespace tavrine
