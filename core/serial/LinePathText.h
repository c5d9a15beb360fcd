// A serial line's path in words, for the log, --query and the history: what holds a reply's
// bytes back before the program can read them.
#pragma once

#include "core/system/SerialDevice.h"

#include <string>

namespace tavrine {

// For example "UART 16550A, receive trigger 8 bytes: holds a time reply's first byte 7.3 ms;
// dated out from the bytes each read returns (rx_trig_bytes 1 holds none)".
std::string linePathText(const SerialLinePath& path, int baudRate);

} // namespace tavrine
