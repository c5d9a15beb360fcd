// The moment of the set, timed on the boot clock: the run waits for one of the receiver's second
// boundaries and sets the clock to what the receiver reads then, unless the machine slept or the
// system clock jumped meanwhile.
#pragma once

#include "core/sync/SyncHost.h"
#include "core/system/Clock.h"

#include <cstdint>
#include <string>

namespace tavrine {

// The system clock and the boot clock read together, with the time asleep so far.
struct ClockPair {
    SysTime system;
    std::int64_t bootNs = 0;
    std::int64_t sleptNs = 0;
};
ClockPair readClocks(const Clock& clock);

struct SetResult {
    bool set = false;
    std::string failure; // the system refused the set: its reason
    std::string refusal; // the run did not set: a clock jump or a late moment, in words
    // The system clock moved by this many seconds (the value set minus the clock before it).
    double adjustmentSeconds = 0.0;
};

class SetMoment {
public:
    SetMoment(Clock& clock, SyncHost& host) : clock_(clock), host_(host) {}

    // The receiver's clock read `value` at the boot-clock instant `anchorNs`. Sets the system
    // clock on the next of the receiver's boundaries a whole number of seconds (at least one)
    // after the anchor. `reference`'s clocks were read with the anchor's reading, its time asleep
    // before the replies that placed the anchor. The set is refused when the machine slept since
    // then (the
    // sleep's length is only as good as the battery clock that measured it, and it is in every
    // boot-clock instant of the reading), or when the system clock has moved otherwise than the
    // boot clock since the reference (another program set it). A moment that came late is set
    // all the same: the boot clock measured the delay, and the value covers it.
    SetResult setOnBoundary(std::int64_t anchorNs, SysTime value, ClockPair reference);

private:
    Clock& clock_;
    SyncHost& host_;
};

} // namespace tavrine
