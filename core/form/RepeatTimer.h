// The window's repeat timer with the original timer's rules, for intervals of any length.
#pragma once

#include "core/form/MainFormView.h"

#include <cstdint>
#include <functional>

namespace tavrine {

// Fires every Interval milliseconds while enabled. An interval of 0 stops it; a new interval
// restarts the count; setting the interval or the state it already has changes nothing.
// Intervals longer than the toolkit's timers can count are reached by re-arming.
class RepeatTimer {
public:
    static constexpr std::int64_t LongestCountdownMs = 0x7FFFFFFF;

    RepeatTimer(OneShotTimer& timer, std::function<void()> onTimer)
        : timer_(timer), onTimer_(std::move(onTimer)) {}

    void setInterval(std::uint64_t milliseconds);
    void setEnabled(bool enabled);
    std::uint64_t interval() const { return interval_; }
    bool enabled() const { return enabled_; }
    // The one-shot timer ran out.
    void expired();

private:
    bool running() const { return enabled_ && interval_ > 0; }
    void restart();
    void armNextPart();

    OneShotTimer& timer_;
    std::function<void()> onTimer_;
    std::uint64_t interval_ = 1000; // as a new timer has it
    bool enabled_ = false;
    std::uint64_t remaining_ = 0;
    std::uint64_t armed_ = 0;
};

} // namespace tavrine
