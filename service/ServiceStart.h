// The service's start as its platform wants it: on POSIX a daemon that detaches unless told
// --foreground; on Windows a service of the service control manager, or with --console one in
// the console that started it.
#pragma once

#include "service/ServiceMain.h"

#include <string>
#include <vector>

namespace tavrine {

// Runs the service with `arguments` (without the program name, UTF-8); the exit status.
int runService(const std::vector<std::string>& arguments, ServiceContext& context);

} // namespace tavrine
