// Whether a device is the kernel's console: a port that must never be opened as a receiver's,
// since its settings would change to 9600 baud and commands be written onto the console.
#pragma once

#include <sys/types.h>

#include <string>

namespace tavrine {

// The console's name ("ttyS0") when `device` is one of the kernel's consoles: those that
// `kernelDevices` (sysfs) lists as active, those that `kernelCommandLine` (a file like
// /proc/cmdline) names with console=, and /dev/console itself. Empty when it is none.
std::string kernelConsoleName(dev_t device, const std::string& kernelDevices,
                              const std::string& kernelCommandLine);

} // namespace tavrine
