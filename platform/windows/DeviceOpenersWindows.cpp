// A COM port has no owner, group or mode to read here, and Windows lets one handle at a time open
// it: nobody is named.
#include "core/system/DeviceOpeners.h"

namespace tavrine {

DeviceOpeners whoElseMayOpen(const std::string&) {
    return {};
}

} // namespace tavrine
