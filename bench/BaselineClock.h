// The original's time base: a millisecond tick that moves in 15.625 ms steps, as on Windows.
#pragma once

#include "core/system/Clock.h"

#include <cstdint>

namespace tavrine::bench {

// The tick and the boot clock both advance only at the default Windows timer interrupt
// (64 per second), so nothing finer than a step can be seen. The wall clock is the machine's;
// the clock is never set (wrap it in a RecordingClock).
class BaselineClock final : public Clock {
public:
    static constexpr std::int64_t StepNs = 15'625'000;

    // Where the steps fall within the receiver's second, 0 to StepNs. A PC's timer interrupt
    // keeps no fixed phase to the receiver's seconds, so each run may be given another.
    void setPhaseNs(std::int64_t phaseNs) { phaseNs_ = phaseNs; }

    std::uint32_t tickCount() const override;
    std::int64_t bootNanoseconds() const override;
    std::int64_t sleptNanoseconds() const override { return systemClock().sleptNanoseconds(); }
    SysTime now() const override;
    // Refuses: this clock only reads.
    std::string set(const std::function<SysTime()>& valueNow) override;

private:
    std::int64_t phaseNs_ = 0;
};

} // namespace tavrine::bench
