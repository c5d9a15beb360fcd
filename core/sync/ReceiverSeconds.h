// Where the receiver's seconds begin, told by how its time replies fall. A receiver that answers
// on its second boundaries sends each reply's first byte a whole number of seconds after the
// others, at one phase; a prompt one answers each command after the same delay, whatever the
// phase of the command. The commands are sent at two phases, so only one of the two can fit.
#pragma once

#include "core/sync/ReceiverDialogue.h"
#include "core/sync/ReceiverKind.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrine {

// A boot-clock instant at which the receiver's clock began the second `time`.
struct SecondAnchor {
    std::int64_t bootNs = 0;
    ReceiverTime time;
};

// The replies that placed it, for the checks that follow.
struct PlacedSeconds {
    ReceiverKind kind = ReceiverKind::Boundary;
    SecondAnchor anchor;
    // At most this far from the receiver's true boundary: the spread of a boundary receiver's
    // replies, or the window in which a prompt one's second changed.
    std::int64_t uncertaintyNs = 0;
    std::uint32_t replyTick = 0; // the tick of the last reply's first byte
};

// Seconds from `from` to `to` on the receiver's clock face, across midnight too (-12 h to 12 h).
int secondsApart(const ReceiverTime& from, const ReceiverTime& to);

// The receiver's clock at a boot-clock instant, as the anchor tells it, in seconds after the
// reading `reference`.
double anchoredSecondsAfter(const SecondAnchor& anchor, std::int64_t bootNs,
                            const ReceiverTime& reference);

class ReceiverSeconds {
public:
    ReceiverSeconds(ReceiverDialogue& dialogue, const Clock& clock, SyncHost& host)
        : dialogue_(dialogue), clock_(clock), host_(host) {}

    // Asks at least `wanted` time replies (more when they do not yet tell the receiver's kind)
    // and places its seconds. Empty, with `fault`, when a reply is missing or bad, or the
    // replies fit neither kind, or a prompt receiver is too slow to be timed.
    std::optional<PlacedSeconds> place(int wanted, std::string& fault);

private:
    std::optional<TimeReply> askNext(const std::vector<TimeReply>& replies, std::string& fault);
    // A prompt receiver's second change, watched by asking back to back.
    std::optional<PlacedSeconds> watchSecondChange(std::int64_t roundTripNs, std::string& fault);

    ReceiverDialogue& dialogue_;
    const Clock& clock_;
    SyncHost& host_;
};

} // namespace tavrine
