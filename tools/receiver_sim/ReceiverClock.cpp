// The simulated receiver's clock and its precise waits.
#include "tools/receiver_sim/ReceiverClock.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace tavrine::sim {

namespace {

std::int64_t read(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * nanosecondsPerSecond + ts.tv_nsec;
}

} // namespace

std::int64_t bootNanoseconds() {
    return read(CLOCK_BOOTTIME);
}
std::int64_t realtimeNanoseconds() {
    return read(CLOCK_REALTIME);
}

ClockPair readClockPair() {
    // The narrowest of a few brackets: a preemption between the reads would skew the pairing.
    ClockPair best;
    // A negative width marks that no bracket has been taken yet, so the first attempt is accepted
    // whatever its width.
    std::int64_t bestWidth = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int64_t before = bootNanoseconds();
        const std::int64_t real = realtimeNanoseconds();
        const std::int64_t after = bootNanoseconds();
        if (bestWidth < 0 || after - before < bestWidth) {
            bestWidth = after - before;
            // The real-time read lies somewhere inside the bracket, so pairing it with the
            // midpoint is off by at most half the width: reads at 1000 and 1400 ns give 1200,
            // within 200 ns.
            best = {before + (after - before) / 2, real};
        }
    }
    return best;
}

std::int64_t offsetNanoseconds(double offsetSeconds) {
    return static_cast<std::int64_t>(std::llround(offsetSeconds * 1e9));
}

std::int64_t floorSeconds(std::int64_t nanoseconds) {
    std::int64_t seconds = nanoseconds / nanosecondsPerSecond;
    // Division truncates towards zero, so -1 ns gives 0 with remainder -1 and must step down to
    // -1; an exact -1 s has no remainder and stays.
    if (nanoseconds % nanosecondsPerSecond < 0) --seconds;
    return seconds;
}

SecondBoundary nextSecondBoundary(const ClockPair& pair, std::int64_t offsetNs) {
    const std::int64_t receiverNs = pair.realtimeNs + offsetNs;
    // An instant exactly on a boundary yields the following one, a full second away. At 5.3 s the
    // result is second 6, 700 ms after the pair's boot instant.
    const std::int64_t second = floorSeconds(receiverNs) + 1;
    return {second, pair.bootNs + (second * nanosecondsPerSecond - receiverNs)};
}

std::int64_t PreciseSleep::spinNs(bool realtime) const {
    constexpr std::int64_t realtimeSpinNs = 5'000'000;
    constexpr std::int64_t marginNs = 50'000;
    constexpr std::int64_t longestNormalSpinNs = 1'000'000;
    if (realtime) return realtimeSpinNs;
    // The worst of the last eight sleeps counts, so one late wake-up keeps the spin long until
    // eight newer sleeps have replaced it. The starting values give 300 µs.
    const std::int64_t latest = *std::max_element(lateness_.begin(), lateness_.end());
    return std::min(latest + marginNs, longestNormalSpinNs);
}

void PreciseSleep::until(std::int64_t targetNs, bool realtime) {
    const std::int64_t wakeNs = targetNs - spinNs(realtime);
    if (bootNanoseconds() < wakeNs) {
        timespec wake{static_cast<time_t>(wakeNs / nanosecondsPerSecond),
                      static_cast<long>(wakeNs % nanosecondsPerSecond)};
        // The deadline is absolute, so resuming after a signal does not lengthen the sleep.
        while (clock_nanosleep(CLOCK_BOOTTIME, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        // Lateness is measured from the requested wake-up, not from the target, and overwrites the
        // oldest entry.
        lateness_[next_] = std::max<std::int64_t>(0, bootNanoseconds() - wakeNs);
        next_ = (next_ + 1) % lateness_.size();
    }
    while (bootNanoseconds() < targetNs) {
    }
}

void tightenTimerSlack() {
    // The slack is one nanosecond and belongs to the calling thread, so the thread that waits must
    // call this itself.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace tavrine::sim
