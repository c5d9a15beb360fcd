/*
 * Counts a long interval down in parts on a one-shot timer, calling the handler only when no
 * remainder is left.
 */
#include "core/form/RepeatTimer.h"

#include <algorithm>

namespace tavrine {

void RepeatTimer::setInterval(std::uint64_t milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    restart();
}

void RepeatTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    restart();
}

void RepeatTimer::restart() {
    if (!running()) {
        timer_.stop();
        return;
    }
    remaining_ = interval_;
    armNextPart();
}

void RepeatTimer::armNextPart() {
    // 2,160,000,000 ms (36,000 minutes) runs as 2,147,483,647 and then 12,516,353.
    armed_ = std::min<std::uint64_t>(remaining_, LongestCountdownMs);
    timer_.start(std::chrono::milliseconds(armed_));
}

void RepeatTimer::expired() {
    if (!running()) return;
    remaining_ -= armed_;
    if (remaining_ > 0) {
        armNextPart();
        return;
    }
    // The next period counts from this firing, however long the handler takes.
    remaining_ = interval_;
    // Armed before the handler runs, so a handler that disables the timer or changes its interval
    // has the last word.
    armNextPart();
    onTimer_();
}

} // namespace tavrine
