#include "core/system/LocalSocket.h"

namespace tavrine {

// The service exists on Linux only; on Windows the programs always work alone.
LocalConnectResult connectLocalSocket(const std::string& path) {
    LocalConnectResult result;
    result.error = path + ": there is no Tavrine service on Windows";
    result.absent = true;
    return result;
}

} // namespace tavrine
