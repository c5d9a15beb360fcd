// chrony does not run on Windows: there is no socket to feed.
#include "core/system/ChronySocket.h"

namespace tavrine {

std::string sendChronySample(const std::string& socketPath, const FeedSample&) {
    return socketPath + ": chrony's reference-clock socket is not available on Windows";
}

} // namespace tavrine
