// chrony's reference-clock socket (`refclock SOCK PATH` in chrony.conf): chronyd creates it at
// start and reads one sample per datagram.
#pragma once

#include "core/feed/FeedSample.h"

#include <string>

namespace tavrine {

// Sends `sample` to the socket at `socketPath` as one datagram in chrony's sample format, never
// waiting for a busy chronyd. Empty on success, else why not in the system's words with the
// path (no such file: chronyd is not running or lacks the refclock line; connection refused:
// the socket is left over from a chronyd that ended).
std::string sendChronySample(const std::string& socketPath, const FeedSample& sample);

} // namespace tavrine
