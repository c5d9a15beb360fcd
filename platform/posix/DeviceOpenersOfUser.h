// whoElseMayOpen (core/system/DeviceOpeners.h) for a user named apart from this process's, so
// that tests can judge one node for several users.
#pragma once

#include "core/system/DeviceOpeners.h"

#include <sys/types.h>

#include <string>

namespace tavrine {

// Who besides root and `user` may open the node `path` leads to.
DeviceOpeners whoElseMayOpen(const std::string& path, uid_t user);

} // namespace tavrine
