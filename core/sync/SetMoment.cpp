#include "core/sync/SetMoment.h"

#include "core/system/RealtimeBoost.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

constexpr std::int64_t NsPerSecond = 1000000000;
// The last stretch before the set moment is spun, since a sleep cannot end that precisely.
constexpr std::int64_t SpinWindowNs = 1000000;
// Time the set needs after the wait is decided: a boundary closer than this is skipped.
constexpr std::int64_t ReadyNs = 2000000;
// The system clock and the boot clock run together to within their reading: a difference
// beyond this since the reading means the system clock was stepped.
constexpr std::int64_t JumpToleranceNs = 5000000;
// The time asleep is one clock less another, read one after the other: it wobbles by the time
// between the reads. A suspend is far longer than this.
constexpr std::int64_t SleepToleranceNs = 1000000;

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

ClockPair readClocks(const Clock& clock) {
    const std::int64_t before = clock.bootNanoseconds();
    const SysTime system = clock.now();
    const std::int64_t after = clock.bootNanoseconds();
    return {system, before + (after - before) / 2, clock.sleptNanoseconds()};
}

SetResult SetMoment::setOnBoundary(std::int64_t anchorNs, SysTime value, ClockPair reference) {
    SetResult result;
    const std::int64_t now = clock_.bootNanoseconds();
    const std::int64_t wholeSeconds =
        std::max<std::int64_t>(1, (now + ReadyNs - anchorNs + NsPerSecond - 1) / NsPerSecond);
    const std::int64_t target = anchorNs + wholeSeconds * NsPerSecond;
    const SysTime valueAtTarget = value + std::chrono::seconds(wholeSeconds);

    bool pumped = false;
    for (std::int64_t left = target - clock_.bootNanoseconds(); left > SpinWindowNs;
         left = target - clock_.bootNanoseconds()) {
        host_.processEvents(std::chrono::nanoseconds(left - SpinWindowNs));
        pumped = true;
    }
    if (!pumped) host_.processEvents(std::chrono::nanoseconds(0));
    RealtimeBoost boost;
    while (clock_.bootNanoseconds() < target) {
    }

    const ClockPair before = readClocks(clock_);
    const std::int64_t jumpNs =
        ((before.system - reference.system).count()) - (before.bootNs - reference.bootNs);
    if (before.sleptNs - reference.sleptNs > SleepToleranceNs) {
        result.refusal = "the machine slept " +
                         seconds((before.sleptNs - reference.sleptNs) / 1e9) +
                         " s while the run read the receiver";
        return result;
    }
    if (std::llabs(jumpNs) > JumpToleranceNs) {
        result.refusal = "the system clock jumped by " + seconds(jumpNs / 1e9) +
                         " s during the run (another program set it)";
        return result;
    }
    SysTime setTo;
    SysTime clockBefore;
    result.failure = clock_.set([&] {
        // The value covers every delay up to the system call, as the boot clock measures it.
        const ClockPair at = readClocks(clock_);
        clockBefore = at.system;
        setTo = valueAtTarget + std::chrono::nanoseconds(at.bootNs - target);
        return setTo;
    });
    result.set = result.failure.empty();
    result.adjustmentSeconds = secondsBetween(clockBefore, setTo);
    return result;
}

} // namespace tavrine
