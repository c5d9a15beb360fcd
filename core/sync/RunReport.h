// What one synchronisation run found and did, for front ends that report it (a script, a monitor).
#pragma once

#include "core/sync/ReceiverKind.h"
#include "core/system/Instant.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrine {

enum class RunOutcome {
    Adjusted,     // the clock was set
    Answered,     // a query run: the receiver answered, nothing was set
    LimitReached, // the difference reached the no-adjust limit
    Busy,         // another run holds the port
    OpenFailed,   // the port could not be opened
    NoAnswer,     // the receiver did not answer or is not adjusted
    // A reply was empty, cut short or not of its form, told a weekday not of its date, or the
    // replies did not show where the receiver's seconds begin.
    ReceiverFault,
    // The reading to be set disagreed with the first one: the receiver jumped.
    Inconsistent,
    // The system clock jumped while the run waited for its moment, or the moment came far too
    // late (the machine slept): the reading was too old to set.
    ClockJumped,
    SetFailed,   // the system refused to set the clock
    CloseFailed, // the port could not be closed (after the run's other work)
};

struct RunReport {
    RunOutcome outcome = RunOutcome::Busy;
    std::optional<SysTime> radioTime; // the instant the receiver's date and time of the check name
    // The PC's clock at the instant the time reply's first byte began: radioTime - pcTime is the
    // PC clock's error, however slowly the rest of the reply came.
    std::optional<SysTime> pcTime;
    // How long the port's path held the time reply's first byte before a read returned it
    // (nanoseconds; taken out of pcTime already), when the receiver answered.
    std::optional<std::int64_t> firstByteHeldNs;
    // Once the receiver's seconds were placed: how it answers, and how far at most the placed
    // second may lie from its true beginning (nanoseconds: a character time for a boundary
    // receiver, half its second change's window for a prompt one). A query's radioTime and
    // pcTime are then that second's, as a set would set it.
    std::optional<ReceiverKind> receiverKind;
    std::optional<std::int64_t> uncertaintyNs;
    // Seconds the PC clock was moved (when it was set), positive when it was behind.
    std::optional<double> adjustmentSeconds;
    // The clock was set: the run adjusted it, or did and then could not close the port.
    bool clockWasSet = false;
    std::string setFailure;    // SetFailed: the system's reason
    std::string openFailure;   // OpenFailed: why, with the device path
    std::string receiverFault; // ReceiverFault, Inconsistent, ClockJumped: what was wrong, in words
    std::string clockStatusLine;            // from the receiver's status reply
    std::optional<std::string> temperature; // when recorded
    std::string statusText;                 // the latest status text the run wrote
    // What is likely wrong when the run did not adjust, in words (a receiver in another zone).
    std::string hint;
    // What holds the port's bytes back, in words (linePathText); empty when it was not opened.
    std::string linePath;
};

// "boundary" or "prompt", as reports name the kind.
const char* receiverKindName(ReceiverKind kind);
// How far at most the reading lies from the receiver's second (seconds): the placement's
// uncertainty; empty before the seconds were placed.
std::optional<double> precisionSeconds(const RunReport& report);

// The report of a run that a conversion error (a date or time no calendar has) ended: it gave
// no reading, a receiver fault as a reply not of its form is.
RunReport conversionFaultReport(const std::string& error);

} // namespace tavrine
