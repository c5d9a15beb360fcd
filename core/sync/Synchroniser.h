// One synchronisation run with the receiver, and the waits that keep the window alive meanwhile.
#pragma once

#include "core/rtl/RegionalSettings.h"
#include "core/sync/ReceiverDialogue.h"
#include "core/sync/ReceiverReadings.h"
#include "core/sync/ReceiverSeconds.h"
#include "core/sync/RunContext.h"
#include "core/sync/RunReport.h"
#include "core/sync/SetMoment.h"
#include "core/sync/SyncHost.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrine {

// How the moment of setting the clock is found.
enum class SetAlignment {
    // On the receiver's boundary, timed by the boot clock at full resolution; a late wake-up is
    // added to the time that is set, so it does not become clock error.
    BootClock,
    // The original's way: when the millisecond tick passes the reply's tick plus 1000.
    Tick,
};

// What a run does with the receiver's reading: set the clock by it, or only report it (a query,
// a feed of a time server). Fixed for the whole run: a run started from inside another's wait
// cannot change it.
enum class RunMode { Set, Query };

class Synchroniser {
public:
    Synchroniser(RunContext& run, SyncHost& host, const RegionalSettings& regional,
                 SetAlignment alignment = SetAlignment::BootClock)
        : run_(run), host_(host), regional_(regional), alignment_(alignment),
          dialogue_(run.RS232, run.clock, host, run.Log), seconds_(dialogue_, run.clock, host),
          readings_(dialogue_, seconds_, run.clock, host,
                    [this](std::uint32_t ms) { WaitPumping(ms); }),
          setMoment_(run.clock, host) {}
    Synchroniser(const Synchroniser&) = delete;
    Synchroniser& operator=(const Synchroniser&) = delete;

    // One complete run. Conversion errors (EConvertError) leave it with the port closed. A query
    // run does the whole dialogue and the comparison but never sets the clock and logs nothing
    // but errors.
    RunReport TimeGetSet(RunMode mode = RunMode::Set);
    // Waits until the tick count is past its value now plus `milliseconds` (32-bit, so across
    // the wrap too) while dispatching window events, sleeping in the event pump between passes.
    // A count above 2^31, a negative 32-bit value, names a moment already past: one pass.
    // 2^31 itself lies half the tick's range away either way and is waited out (2^31 + 1 ms).
    void WaitPumping(std::uint32_t milliseconds);

private:
    void runOpened(RunReport& report, RunMode mode);
    // The receiver dialogue and the decision; leaves the port open.
    void converse(RunReport& report, RunMode mode);
    // The receiver's seconds placed and checked against the first reading; then, for a set, the
    // limit and the set, for a query the placed reading reported.
    void placedPhase(RunMode mode, const std::string& statusLine, const Reading& first,
                     RunReport& report);
    void setClock(const PlacedSeconds& placed, SysTime value, ClockPair reference,
                  const std::string& statusLine, RunReport& report);
    void adjusted(const SetResult& result, const std::string& statusLine, RunReport& report);
    void dontAdjust(SysTime radio, SysTime pc, RunReport& report);
    // Whole hours between the receiver and the PC that its replies' zone likely explains; 0 when
    // none.
    int zoneHoursApart(SysTime radio, SysTime pc) const;
    // Reports the communication error that a silent or faulty receiver is.
    void communicationError(RunReport& report, RunOutcome outcome, const std::string& fault);
    // The run's end with `outcome`: its fault in words, its log event and its status text.
    void refuse(RunReport& report, RunOutcome outcome, const std::string& fault,
                const std::string& logEvent, const std::string& status);
    void setStatus(RunReport& report, const std::string& text);
    // The PC clock at a boot-clock instant of the recent past.
    SysTime pcClockAt(std::int64_t bootNs) const;

    RunContext& run_;
    SyncHost& host_;
    const RegionalSettings& regional_;
    SetAlignment alignment_;
    ReceiverDialogue dialogue_;
    ReceiverSeconds seconds_;
    ReceiverReadings readings_;
    SetMoment setMoment_;
};

} // namespace tavrine
