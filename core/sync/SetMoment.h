// The moment of the set, timed on the boot clock: the run waits for one of the receiver's second
// boundaries and sets the clock to what the receiver reads then, unless the system clock jumped
// or the run was held up meanwhile.
#pragma once

#include "core/sync/SyncHost.h"
#include "core/system/Clock.h"

#include <cstdint>
#include <string>

namespace tavrine {

// The system clock and the boot clock read together.
struct ClockPair {
    SysTime system;
    std::int64_t bootNs = 0;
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
    // after the anchor. `reference` was read with the anchor's reading: a system clock that has
    // moved otherwise than the boot clock since then (another program set it, a resume put it
    // back from the battery clock) or a moment that comes far too late (the machine slept, the
    // run was held up) refuses the set.
    SetResult setOnBoundary(std::int64_t anchorNs, SysTime value, ClockPair reference);

private:
    Clock& clock_;
    SyncHost& host_;
};

} // namespace tavrine
