// What the command and the service print for a command line they cannot use, before they exit
// with ExitBadUsage.
#pragma once

#include <string>

namespace tavrine {

// The message and where to look for help, each on its own line.
std::string usageErrorText(const std::string& programName, const std::string& message);

} // namespace tavrine
