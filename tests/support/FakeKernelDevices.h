// A tree laid out as the kernel's sysfs describes character devices, for tests that must say what
// kind of device a pseudo-terminal is: serial hardware, or a terminal with nothing beneath it, and
// what holds its bytes back.
#pragma once

#include "tests/support/TempDir.h"

#include <string>

namespace tavrine::test {

class FakeKernelDevices {
public:
    // The device at `devicePath` (its major and minor numbers) described as a terminal: with
    // hardware beneath it (a UART, a USB serial adapter) when `hardware`, else a virtual one.
    void describeTerminal(const std::string& devicePath, bool hardware);
    // As a UART of the serial core: its port type (4: a 16550A) and, when above 0, its receive
    // FIFO's trigger in bytes (an 8250's rx_trig_bytes).
    void describeUart(const std::string& devicePath, int type, int trigger);
    // As a USB serial adapter served by `driver`, with its latency timer when not negative.
    void describeUsbAdapter(const std::string& devicePath, const std::string& driver,
                            int latencyMs);
    // A tty named `name` whose device numbers are those of `devicePath`, listed among the
    // kernel's active consoles when `active`.
    void describeConsole(const std::string& devicePath, const std::string& name, bool active);
    // Where the tree is: in place of /sys.
    const std::string& root() const { return dir_.path(); }

private:
    // The device's own folder, its "device" leading to `hardware` (none when empty).
    std::string describe(const std::string& devicePath, const std::string& hardware);

    TempDir dir_;
};

} // namespace tavrine::test
