// What the kernel tells of a serial device's way to the program: a UART and its receive FIFO,
// a USB adapter and its latency timer, or a pseudo-terminal.
#pragma once

#include "core/system/SerialDevice.h"

#include <sys/types.h>

#include <string>

namespace tavrine {

// The path of `device` (a character device's numbers) as `kernelDevices` (sysfs) describes it.
// Reads only the description, never the device.
SerialLinePath describeSerialLine(dev_t device, const std::string& kernelDevices);

} // namespace tavrine
