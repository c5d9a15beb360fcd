// Where a feed's samples go: chrony's reference-clock socket, or an NTP shared-memory segment
// (ntpd, ntpsec, chrony).
#pragma once

#include "core/feed/FeedSample.h"
#include "core/feed/LineSpread.h"

#include <memory>
#include <optional>
#include <string>

namespace tavrine {

class FeedOutput {
public:
    virtual ~FeedOutput() = default;
    // How the log marks this output's lines: "[Chrony]" or "[Ntp]".
    virtual const char* tag() const = 0;
    // What the log calls it: the socket's path, the segment's unit and key.
    virtual std::string name() const = 0;
    // Hands `sample` to the server, with what is known of the line it came over. Empty on
    // success, else why not, in words for the log.
    virtual std::string send(const FeedSample& sample, const LineSpread& line) = 0;
    // There is no fresh sample: nothing the server still holds may outlive the last one.
    virtual void withhold() = 0;
    // Whether a server takes what is sent: false when the way knows nobody does (a segment no
    // server has open); none when it cannot tell.
    virtual std::optional<bool> read() const = 0;
    // What changed in the way itself since the last call, for the log (a segment made anew);
    // empty when nothing did.
    virtual std::string news() = 0;
};

// chrony's `refclock SOCK PATH`: one datagram a sample; chronyd keeps nothing to withhold.
std::unique_ptr<FeedOutput> chronySocketOutput(const std::string& socketPath);
// `refclock shm` / `refclock SHM` of unit `unit`, created with `mode` when the feed makes it.
std::unique_ptr<FeedOutput> ntpShmOutput(int unit, std::optional<int> mode);

} // namespace tavrine
