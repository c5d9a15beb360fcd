// The simulated receiver's clock: this machine's real-time clock plus an offset, and precise
// waits for its second boundaries on the monotonic clock.
#pragma once

#include <cstdint>

namespace tavrine::sim {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t monotonicNanoseconds();
std::int64_t realtimeNanoseconds();

// The two clocks read as close together as this machine allows, so that an instant of one can be
// turned into an instant of the other.
struct ClockPair {
    std::int64_t monotonicNs = 0;
    std::int64_t realtimeNs = 0;
};
ClockPair readClockPair();

// Offset in seconds as whole nanoseconds.
std::int64_t offsetNanoseconds(double offsetSeconds);

// Rounds towards minus infinity, so that times before 1970 still fall in the right second.
std::int64_t floorSeconds(std::int64_t nanoseconds);

// The receiver's next second boundary after `pair`'s instant: the second that begins there
// (seconds since the Unix epoch, receiver clock) and the monotonic instant at which it begins.
struct SecondBoundary {
    std::int64_t receiverSecond = 0;
    std::int64_t monotonicNs = 0;
};
SecondBoundary nextSecondBoundary(const ClockPair& pair, std::int64_t offsetNs);

// How long the end of a precise sleep is spun. A real-time thread spins the whole wake-up latency
// of its sleep (on a busy machine whose kernel does not preempt kernel code, up to a scheduler
// tick: 4 ms at 250 Hz). A normal thread spins only a moment: one that spins longer is taken off
// its processor by busy neighbours, and a sleep with short time slices wakes it sooner.
constexpr std::int64_t realtimeSpinNs = 5'000'000;
constexpr std::int64_t normalSpinNs = 50'000;

// Sleeps on the monotonic clock until `spinNs` before `targetNs`, then spins to it, so that the
// caller continues within a few microseconds of the target. Meant for the last ~6 ms of a wait.
void sleepPreciselyUntil(std::int64_t targetNs, std::int64_t spinNs);

// Makes this thread's timed sleeps wake as requested instead of batched with others.
void tightenTimerSlack();

} // namespace tavrine::sim
