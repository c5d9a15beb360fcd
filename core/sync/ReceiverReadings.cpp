#include "core/sync/ReceiverReadings.h"

#include "core/rtl/DateTimeText.h"
#include "core/settings/SettingsKeys.h"
#include "core/system/TimeZones.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavrine {
namespace {

// Replies whose tick lies this close to the 32-bit wrap are re-read after a wait.
constexpr std::uint32_t TickWrapGuard = 4294957295u; // 2^32 - 10001
constexpr int SecondsPerDay = 86400;
// Around the receiver's midnight its date and time replies may name different days (the date
// asked just before midnight, the time just after; a date that turns a little late): readings
// this close to midnight are taken again once it has passed.
constexpr int MidnightMarginSeconds = 10;
constexpr std::int64_t NsPerSecond = 1000000000;
// Two readings of a boundary receiver are whole seconds taken the same way, so they agree to
// milliseconds; half a second apart already means a jump (a reading a second off would set the
// clock a second wrong).
constexpr double ReadingsAgreeWithinSeconds = 0.5;
// A prompt receiver's first reading names the second in which it was taken: the placed reading
// may lie up to a second and the reply's round trip after it, and this little more.
constexpr double PromptReadingSlackSeconds = 0.1;

// How many milliseconds to wait until the receiver's clock is past the minutes around midnight
// in which its date and time may disagree; 0 when it is not near midnight.
std::uint32_t waitPastMidnightMs(const ReceiverTime& time) {
    const int second = secondOfDay(time);
    if (second >= SecondsPerDay - MidnightMarginSeconds)
        return static_cast<std::uint32_t>(SecondsPerDay - second + MidnightMarginSeconds) * 1000;
    if (second < MidnightMarginSeconds)
        return static_cast<std::uint32_t>(MidnightMarginSeconds - second) * 1000;
    return 0;
}

// A leap second is inserted before 00:00:00 UTC of 1 January or 1 July (the receiver then tells
// 08:59:60 Japan time). Its seconds cannot be placed across it, so a run whose reading lies this
// near one (before: the rest of the run; after: a receiver that catches up late) waits until it
// has passed and reads again.
constexpr std::chrono::seconds LeapMarginBefore{60};
constexpr std::chrono::seconds LeapMarginAfter{10};

// How many milliseconds until `t` is past a possible leap second's margin; 0 when it is not near
// one.
std::uint32_t waitPastLeapSecondMs(SysTime t) {
    using namespace std::chrono;
    const year y = year_month_day(floor<days>(t)).year();
    for (const year_month_day day : {y / January / 1, y / July / 1, (y + years(1)) / January / 1}) {
        const SysTime leap = sys_days(day);
        if (t >= leap - LeapMarginBefore && t < leap + LeapMarginAfter)
            return static_cast<std::uint32_t>(
                ceil<milliseconds>(leap + LeapMarginAfter - t).count());
    }
    return 0;
}

std::string staysAtMidnight(const ReceiverTime& time) {
    return "the receiver's time stays at midnight: " + timeText(time);
}

} // namespace

std::optional<Reading> ReceiverReadings::read(std::string& fault) {
    for (bool again = false;; again = true) {
        const std::optional<ReceiverDate> date = dialogue_.askDate(fault);
        const std::optional<TimeReply> reply = date ? dialogue_.askTime(fault) : std::nullopt;
        if (!reply) return std::nullopt;
        // A date or time that no calendar has is a conversion error wherever it falls.
        receiverWallTime(*date, reply->time);
        if (const std::uint32_t wait = waitPastMidnightMs(reply->time); wait != 0) {
            if (again) {
                fault = staysAtMidnight(reply->time);
                return std::nullopt;
            }
            wait_(wait);
            continue;
        }
        const std::optional<SysTime> instant = toldInstant(*date, reply->time, fault);
        if (!instant) return std::nullopt;
        if (const std::uint32_t wait = waitPastLeapSecondMs(*instant); wait != 0) {
            if (again) {
                fault = "the receiver's time stays at a leap second: " + timeText(reply->time);
                return std::nullopt;
            }
            wait_(wait);
            continue;
        }
        return Reading{*instant, *reply};
    }
}

std::optional<PlacedReading> ReceiverReadings::placeAfter(const Reading& first,
                                                          std::string& fault) {
    // A sleep from here on is in every instant that places the set: it refuses the set.
    const std::int64_t sleptBefore = clock_.sleptNanoseconds();
    const std::optional<PlacedSeconds> placed = placeSeconds(fault);
    const std::optional<ReceiverDate> date = placed ? dialogue_.askDate(fault) : std::nullopt;
    ClockPair reference = readClocks(clock_);
    reference.sleptNs = sleptBefore;
    const std::optional<SysTime> told =
        date ? toldInstant(*date, placed->anchor.time, fault) : std::nullopt;
    if (!told) return std::nullopt;

    PlacedReading reading{*placed, *told,
                          reference.system -
                              std::chrono::nanoseconds(reference.bootNs - placed->anchor.bootNs),
                          reference};
    // A sound receiver's two readings agree; a jump of either shows as whole seconds.
    const std::int64_t sinceFirstNs = placed->anchor.bootNs - first.reply.firstByteNs;
    reading.drift = secondsBetween(first.instant, *told - std::chrono::nanoseconds(sinceFirstNs));
    const double firstRoundTrip =
        static_cast<double>(first.reply.firstByteNs - first.reply.sentNs) / NsPerSecond;
    reading.agrees = placed->kind == ReceiverKind::Boundary
                         ? std::fabs(reading.drift) < ReadingsAgreeWithinSeconds
                         : reading.drift > -PromptReadingSlackSeconds &&
                               reading.drift < 1 + firstRoundTrip + PromptReadingSlackSeconds;
    return reading;
}

std::optional<PlacedSeconds> ReceiverReadings::placeSeconds(std::string& fault) {
    const int wanted = std::clamp(host_.timeReplies(), MinTimeReplies, MaxTimeReplies);
    std::optional<PlacedSeconds> placed = seconds_.place(wanted, fault);
    // Each guard fires at most once, and neither is tested again after the other has re-read.
    if (placed) {
        if (const std::uint32_t wait = waitPastMidnightMs(placed->anchor.time); wait != 0) {
            wait_(wait);
            placed = seconds_.place(wanted, fault);
            if (placed && waitPastMidnightMs(placed->anchor.time) != 0) {
                fault = staysAtMidnight(placed->anchor.time);
                return std::nullopt;
            }
        } else if (placed->replyTick >= TickWrapGuard) {
            // The wait for the set moment must not straddle the tick's wrap.
            wait_(10000);
            placed = seconds_.place(wanted, fault);
        }
    }
    return placed;
}

std::optional<SysTime> ReceiverReadings::toldInstant(const ReceiverDate& date,
                                                     const ReceiverTime& time,
                                                     std::string& fault) const {
    const LocalTime wall = receiverWallTime(date, time);
    if (!weekdayAgrees(date)) {
        fault = "the weekday of the date reply is not its date's";
        return std::nullopt;
    }
    const std::string zone = host_.receiverTimeZone();
    // A wall time that the return to standard time repeats names two instants: the PC clock,
    // which may be as far off as that, cannot tell which.
    const std::optional<SysTime> instant = zoneWallToInstant(wall, zone, std::nullopt);
    if (!instant)
        fault = "the receiver's time " + logTimeStamp(toDateTime(wall)) + " does not exist in " +
                zone + ", or happens twice there";
    return instant;
}

} // namespace tavrine
