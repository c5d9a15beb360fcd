// A process's memory as Linux keeps count of it in /proc/<pid>/status.
#pragma once

#include <string>

namespace tavrine::bench {

// The field `field` ("VmRSS": resident now, "VmHWM": the most it was resident) of the process
// `pid` ("self" for this one), in KiB; -1 when it cannot be read.
long statusKiB(const std::string& pid, const std::string& field);

} // namespace tavrine::bench
