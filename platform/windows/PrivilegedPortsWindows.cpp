// No copy runs with more rights than its user on Windows (see ProcessRightsWindows.cpp): the
// privileged backend is the ordinary one.
#include "core/system/SerialDevice.h"

namespace tavrine {

std::unique_ptr<SerialPortOpener> makePrivilegedSerialPortOpener(const PortMap* map,
                                                                 PrivilegedPortRules) {
    return makeSystemSerialPortOpener(map);
}

} // namespace tavrine
