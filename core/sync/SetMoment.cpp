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
// A set moment this late means the run slept or was held up: the reading is too old to trust.
constexpr std::int64_t LateLimitNs = 500000000;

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
    return {system, before + (after - before) / 2};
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
    const std::int64_t lateNs = before.bootNs - target;
    const std::int64_t jumpNs =
        ((before.system - reference.system).count()) - (before.bootNs - reference.bootNs);
    if (std::llabs(jumpNs) > JumpToleranceNs) {
        result.refusal = "the system clock jumped by " + seconds(jumpNs / 1e9) +
                         " s during the run (another program set it, or the machine slept)";
        return result;
    }
    if (lateNs > LateLimitNs) {
        result.refusal = "the moment to set the clock came " + seconds(lateNs / 1e9) +
                         " s late (the machine slept or the run was held up)";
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
