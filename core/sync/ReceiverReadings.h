// The receiver's readings as a run takes them: its date and time as one instant in the
// receiver's zone, and its seconds placed, each taken again once the receiver's midnight (or the
// tick's wrap) has passed, when the two replies may name different days.
#pragma once

#include "core/sync/ReceiverDialogue.h"
#include "core/sync/ReceiverReading.h"
#include "core/sync/ReceiverSeconds.h"
#include "core/sync/SetMoment.h"
#include "core/sync/SyncHost.h"
#include "core/system/Instant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavrine {

// One reading of the receiver: the instant its date and time name, and its time reply.
struct Reading {
    SysTime instant;
    TimeReply reply;
};

// The receiver's seconds placed after a first reading, with the date asked again: what a set
// sets, and what a time server is fed.
struct PlacedReading {
    PlacedSeconds placed;
    SysTime told;        // the instant the placed second names
    SysTime pcAtAnchor;  // the PC clock when that second began
    ClockPair reference; // the clocks read with the date reply; sleptNs from before the placing
    // The told instant against the first reading, both carried to the first reply's first byte
    // (seconds), and whether they agree as a sound receiver's readings do.
    double drift = 0.0;
    bool agrees = false;
};

class ReceiverReadings {
public:
    // `wait` waits that many milliseconds as the run waits (dispatching the window's events).
    ReceiverReadings(ReceiverDialogue& dialogue, ReceiverSeconds& seconds, const Clock& clock,
                     const SyncHost& host, std::function<void(std::uint32_t)> wait)
        : dialogue_(dialogue), seconds_(seconds), clock_(clock), host_(host),
          wait_(std::move(wait)) {}

    // The date and the time, asked again past midnight when the day may change between them.
    std::optional<Reading> read(std::string& fault);
    // The receiver's seconds placed after `first`, and the date asked again; empty, with
    // `fault`, when a reply is missing or bad or the seconds cannot be placed.
    std::optional<PlacedReading> placeAfter(const Reading& first, std::string& fault);
    // The instant that the receiver's date and time name in its zone; empty with `fault` when
    // the weekday is not the date's or the time does not exist there. Throws EConvertError for
    // a date or time that no calendar has.
    std::optional<SysTime> toldInstant(const ReceiverDate& date, const ReceiverTime& time,
                                       std::string& fault) const;

private:
    // The receiver's seconds placed, asked again past midnight or the tick's wrap.
    std::optional<PlacedSeconds> placeSeconds(std::string& fault);

    ReceiverDialogue& dialogue_;
    ReceiverSeconds& seconds_;
    const Clock& clock_;
    const SyncHost& host_;
    std::function<void(std::uint32_t)> wait_;
};

} // namespace tavrine
