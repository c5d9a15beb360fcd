// A serial line's path by sysfs: /sys/dev/char/<major>:<minor> is the tty; a UART of the serial
// core has "type" (and, on an 8250, "rx_trig_bytes") there, a USB adapter a "device" on the USB.
#include "platform/posix/SerialLinePath.h"

#include "platform/posix/SerialHardware.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tavrine {
namespace {

// An attribute's first line; empty when there is none. Attributes are short: a longer text is
// not one.
std::string attribute(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || line.size() > 64) return {};
    return line;
}

// An attribute that holds a whole number; `otherwise` when it does not.
int numberAttribute(const std::string& file, int otherwise) {
    const std::string text = attribute(file);
    if (text.empty()) return otherwise;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 0 || value > 1000000) return otherwise;
    return static_cast<int>(value);
}

std::string linkName(const std::string& link) {
    char target[PATH_MAX];
    if (::realpath(link.c_str(), target) == nullptr) return {};
    const std::string path(target);
    return path.substr(path.find_last_of('/') + 1);
}

// The serial core's port types (include/uapi/linux/serial_core.h) that PCs have.
std::string uartTypeName(int type) {
    static const char* const names[] = {
        "unknown",  "8250",   "16450", "16550", "16550A", "Cirrus",   "16650",  "16650V2", "16750",
        "Startech", "16C950", "16654", "16850", "RSA",    "NS16550A", "XScale", "RM9000"};
    if (type >= 0 && type < static_cast<int>(std::size(names))) return names[type];
    return "type " + std::to_string(type);
}

} // namespace

SerialLinePath describeSerialLine(dev_t device, const std::string& kernelDevices) {
    SerialLinePath path;
    const std::string entry = kernelDeviceEntry(device, kernelDevices);
    if (const int type = numberAttribute(entry + "/type", -1); type >= 0) {
        path.kind = SerialLinePath::Kind::Uart;
        path.chip = uartTypeName(type);
        path.receiveTrigger = numberAttribute(entry + "/rx_trig_bytes", 0);
        return path;
    }
    const std::string subsystem = linkName(entry + "/device/subsystem");
    if (subsystem == "usb-serial" || subsystem == "usb") {
        path.kind = SerialLinePath::Kind::UsbAdapter;
        path.chip = linkName(entry + "/device/driver");
        path.latencyTimerMs = numberAttribute(entry + "/device/latency_timer", -1);
        return path;
    }
    // Pseudo-terminals have no entry at all.
    if (subsystem.empty() && isPseudoTerminal(device))
        path.kind = SerialLinePath::Kind::PseudoTerminal;
    return path;
}

} // namespace tavrine
