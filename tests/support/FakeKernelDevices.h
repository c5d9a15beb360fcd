// A tree laid out as the kernel's sysfs describes character devices, for tests that must say what
// kind of device a pseudo-terminal is: serial hardware, or a terminal with nothing beneath it.
#pragma once

#include "tests/support/TempDir.h"

#include <string>

namespace tavrine::test {

class FakeKernelDevices {
public:
    // The device at `devicePath` (its major and minor numbers) described as a terminal: with
    // hardware beneath it (a UART, a USB serial adapter) when `hardware`, else a virtual one.
    void describeTerminal(const std::string& devicePath, bool hardware);
    // Where the tree is: in place of /sys.
    const std::string& root() const { return dir_.path(); }

private:
    TempDir dir_;
};

} // namespace tavrine::test
