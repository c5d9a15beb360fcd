// tavrine-sync --print-refclock: the configuration lines that make a time server take the
// feed, with the error bound of what the feed measured of its line.
#pragma once

#include "core/feed/LineSpread.h"
#include "core/feed/TimeServerFeed.h"

#include <chrono>
#include <string>

namespace tavrine {

// What a few query runs found of the line.
struct LineMeasurement {
    std::string port;     // COMn
    std::string linePath; // what holds its bytes back, in words; empty when never opened
    LineSpread line;      // the first bytes' holds of the runs that answered
    int runs = 0;         // query runs made
    std::string failure;  // why a run gave no reading, the first such; empty when none failed
};

// The lines for `server` ("chrony", "ntpsec", "ntpd"), feeding `targets` (a target the server
// cannot read is left out; with none it can, the usual one is proposed with the setting that
// names it) every `interval`. Comment lines say where they go and what they rest on.
std::string refclockLines(const std::string& server, const FeedTargets& targets,
                          std::chrono::seconds interval, const LineMeasurement& measured);

} // namespace tavrine
