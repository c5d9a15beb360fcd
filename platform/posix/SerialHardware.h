// What a copy with more rights than its user may take the time from: serial hardware as the
// kernel describes it, reached without a symbolic link that its user owns.
#pragma once

#include <sys/stat.h>

#include <string>

namespace tavrine {

// Unix98 pseudo-terminal slaves (majors 136 to 143), which sysfs does not describe.
bool isPseudoTerminal(dev_t device);

// Where `kernelDevices` (sysfs) describes the character device `device`: <dir>/dev/char/M:m.
std::string kernelDeviceEntry(dev_t device, const std::string& kernelDevices);

// `path` (absolute) with every symbolic link on it followed, refusing any link that the user
// who started this program (its real user ID) owns. Empty with `reason` set when refused.
std::string followLinksNotOwnedByTheUser(const std::string& path, std::string& reason);

// Empty when `st` (from stat) is a character device that the kernel describes under
// `kernelDevices` (sysfs) as a terminal with hardware beneath it: a UART, a USB serial adapter.
// Otherwise what it is instead: "a pseudo-terminal", "a regular file", "a FIFO", "a socket",
// "a folder", "a terminal without serial hardware", ...
std::string whatInsteadOfSerialHardware(const struct stat& st, const std::string& kernelDevices);

} // namespace tavrine
