// One reference-clock sample for a time server (chrony, ntpd): how far the receiver's time was
// from the PC clock at one instant, taken from a query run's reading.
#pragma once

#include "core/sync/RunReport.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrine {

struct FeedSample {
    // The instant measured, on the PC clock: nanoseconds since the Unix epoch (UTC).
    std::int64_t pcTimeUnixNs = 0;
    // Receiver's time minus the PC clock's at that instant, in seconds (positive: the PC clock
    // is behind). A server reads it as "the true time was pcTime + offset".
    double offsetSeconds = 0.0;
    // How long the port's path held the time reply's first byte (already taken out of
    // pcTimeUnixNs), nanoseconds: what the feed learns of its line.
    std::int64_t firstByteHeldNs = 0;
    // How far at most the receiver's second, as placed, lies from its true beginning (ns).
    std::int64_t uncertaintyNs = 0;
};

// A run's reading as a sample, or why there is none.
struct FeedSampleResult {
    std::optional<FeedSample> sample;
    std::string reason; // when there is no sample, in words for the log
};

// The reading of an answered query run, at the beginning of the receiver's second as the run
// placed it (a boundary receiver's watched boundaries, a prompt one's second change), as a set
// would set it. No
// sample when the run did not answer with a checked reading, or when the difference reached
// `noAdjustLimitMinutes` (0: no limit), as a run would then refuse to set the clock.
FeedSampleResult feedSampleFor(const RunReport& report, int noAdjustLimitMinutes);

} // namespace tavrine
