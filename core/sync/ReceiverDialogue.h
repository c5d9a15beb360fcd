// The dialogue with the receiver: its commands, the forms of its replies, and when each time
// reply's first byte came.
#pragma once

#include "core/log/EventLog.h"
#include "core/serial/TRS232.h"
#include "core/sync/ReceiverReading.h"
#include "core/sync/SyncHost.h"
#include "core/system/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrine {

// One time reply with the instants around it, on the boot clock.
struct TimeReply {
    ReceiverTime time;
    std::int64_t sentNs = 0;      // when the command had been written
    std::int64_t firstByteNs = 0; // when the reply's first byte began on the line
    std::uint32_t tick = 0;       // the millisecond tick when the first byte was read
    std::int64_t heldNs = 0;      // how long the port's path held the first byte back
    // The first byte's arrival was watched. A reply that came while the run slept in the event
    // pump was only read later: its first byte came no later than firstByteNs, but when is
    // unknown, so it can neither place the receiver's seconds nor pass their checks.
    bool seen = true;
};

class ReceiverDialogue {
public:
    ReceiverDialogue(TRS232& rs, const Clock& clock, SyncHost& host, EventLog& log)
        : rs_(rs), clock_(clock), host_(host), log_(log) {}

    // The reply line to `command` ("DATE", "STIM", "TEMP"), empty when none came. Every ask
    // first discards what is already waiting (logged when there was any): a stray byte or a
    // reply repeated costs that reply, not the next one.
    std::string ask(const char* command);

    enum class StatusSearch { Found, NoAnswer, Fault };
    // Reads the status replies waiting in the queue until one says the receiver is adjusted
    // (saysAdjusted); `line` is then that status (statusWithoutCheckCharacters).
    StatusSearch findAdjustedStatus(std::string& line, std::string& fault);

    // A date reply of its form; empty, with `fault` saying why, otherwise.
    std::optional<ReceiverDate> askDate(std::string& fault);
    // A time reply of its form, its first byte watched for from the moment it was asked.
    std::optional<TimeReply> askTime(std::string& fault);
    // The same, expected at the boot-clock instant `expectedNs`: the run sleeps in the event pump
    // until `leadNs` before it, then waits for the first byte blocked in the system.
    std::optional<TimeReply> askTimeExpected(std::int64_t expectedNs, std::int64_t leadNs,
                                             std::string& fault);

private:
    // Sends `command` and CR LF after discarding what is waiting; false when it could not be sent.
    bool send(const char* command);
    std::optional<TimeReply> timeReplyOf(std::string reply, std::int64_t sentNs, bool seen,
                                         std::string& fault);
    std::optional<std::string> completeLine(std::string reply, const char* command,
                                            std::string& fault);

    TRS232& rs_;
    const Clock& clock_;
    SyncHost& host_;
    EventLog& log_;
};

// A reply as a person can read it in a message: control and non-ASCII bytes become "?".
std::string printableReply(const std::string& reply);

} // namespace tavrine
