// The simulated receiver's clock: this machine's real-time clock plus an offset, and precise
// waits for its second boundaries on the boot clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavrine::sim {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t bootNanoseconds();
std::int64_t realtimeNanoseconds();

// The two clocks read as close together as this machine allows, so that an instant of one can be
// turned into an instant of the other.
struct ClockPair {
    std::int64_t bootNs = 0;
    std::int64_t realtimeNs = 0;
};
ClockPair readClockPair();

// Offset in seconds as whole nanoseconds.
std::int64_t offsetNanoseconds(double offsetSeconds);

// Rounds towards minus infinity, so that times before 1970 still fall in the right second.
std::int64_t floorSeconds(std::int64_t nanoseconds);

// The receiver's next second boundary after `pair`'s instant: the second that begins there
// (seconds since the Unix epoch, receiver clock) and the boot-clock instant at which it begins.
struct SecondBoundary {
    std::int64_t receiverSecond = 0;
    std::int64_t bootNs = 0;
};
SecondBoundary nextSecondBoundary(const ClockPair& pair, std::int64_t offsetNs);

// Sleeps on the boot clock until shortly before a target, then spins to it, so that the
// caller continues within a few microseconds of the target. Meant for the last ~6 ms of a wait.
// A real-time thread spins the whole wake-up latency of its sleep (on a busy machine whose kernel
// does not preempt kernel code, up to a scheduler tick: 4 ms at 250 Hz). A normal thread spins as
// long as its recent wake-ups were late, plus a margin: long enough on an idle machine, whose
// processors wake slowly from their idle states, and short on a busy one, which wakes it at once
// but takes the processor from it if it spins long.
class PreciseSleep {
public:
    void until(std::int64_t targetNs, bool realtime);

private:
    std::int64_t spinNs(bool realtime) const;

    // How late the recent sleeps woke (ns), starting from an idle machine's usual.
    std::array<std::int64_t, 8> lateness_ = {250'000, 250'000, 250'000, 250'000,
                                             250'000, 250'000, 250'000, 250'000};
    std::size_t next_ = 0;
};

// Makes this thread's timed sleeps wake as requested instead of batched with others.
void tightenTimerSlack();

} // namespace tavrine::sim
