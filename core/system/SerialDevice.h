// One open serial port, as the serial link uses it. Platform handles stay inside the backend.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tavrine {

// What stands between the receiver's line and a read, as far as the system describes it: where
// received bytes wait before the program can take them.
struct SerialLinePath {
    enum class Kind { Unknown, PseudoTerminal, Uart, UsbAdapter };
    Kind kind = Kind::Unknown;
    std::string chip;        // the UART's type ("16550A") or the adapter's driver ("ftdi_sio")
    int receiveTrigger = 0;  // UART: bytes its receive FIFO gathers before it hands them over
                             // (fewer wait for its time-out); 0 when not known
    int latencyTimerMs = -1; // USB adapter: how long it may hold bytes; -1 when not known
    bool madeFast = false;   // this open set the adapter's low-latency mode (undone at close)
};

// A UART or a USB serial adapter: hardware that hands over bytes no sooner than the line
// carried them.
inline bool isSerialHardware(SerialLinePath::Kind kind) {
    return kind == SerialLinePath::Kind::Uart || kind == SerialLinePath::Kind::UsbAdapter;
}

class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Writes all bytes; false when the system refused them, or did not take them all within
    // about a second (the port's flow control holding it back).
    virtual bool write(const std::string& bytes) = 0;
    // Waits up to `timeout` for bytes, then takes at once up to `capacity` of those the system
    // holds, as one read: how many come together is what dates them. 0 when none came in time
    // (or the system refused the read).
    virtual std::size_t read(std::chrono::milliseconds timeout, char* buffer,
                             std::size_t capacity) = 0;
    // Bytes received and waiting to be read; -1 when the system cannot tell.
    virtual int inQueueCount() = 0;
    // Releases the port; true when the system closed it. After a false result the device is
    // still held and close may be tried again.
    virtual bool close() = 0;
    // Time from the start of a byte on the line until the system can hand it over: one
    // character time on a real UART, zero on a pseudo-terminal.
    virtual std::chrono::nanoseconds characterTime() const = 0;
    virtual SerialLinePath linePath() const { return {}; }
};

// How long one character takes on a line at `baudRate` (positive): a start bit, eight data
// bits and a stop bit.
constexpr std::chrono::nanoseconds characterTimeAt(int baudRate) {
    return std::chrono::nanoseconds(10LL * 1000000000 / baudRate);
}

// A port kept for one user across closes and reopens, until this object goes. While it lives,
// opens of that device through the opener that made it succeed, and every other opener (in this
// process or another) finds the port held. It must not outlive that opener.
class PortReservation {
public:
    virtual ~PortReservation() = default;
};

// What an open gives: the device, or why there is none.
struct SerialOpenResult {
    std::unique_ptr<SerialDevice> device; // null when the open failed
    // Why it failed, in English words led by the device path: the system's reason, or
    // "held by another program", "not a serial device", "line settings refused: ...".
    std::string failure;
};

// Opens ports by their COM name. The mapping of names to devices belongs to the implementation.
class SerialPortOpener {
public:
    virtual ~SerialPortOpener() = default;
    // Opens `portName` (COM1 to COM9) for exclusive use at `baudRate`, 8N1, keeping every other
    // line setting. Input still queued from an earlier user is discarded. No device when the port
    // is missing, held by another, not a serial device, or refuses the settings.
    virtual SerialOpenResult open(const std::string& portName, int baudRate) = 0;
    // Keeps `portName`'s device for this opener until the result goes, so that nobody takes it
    // between a close and the next open. Null when nothing could be kept: the device is missing or
    // held by another (the open then says so), or this system keeps no such reservations (opens
    // then stay exclusive one at a time only).
    virtual std::unique_ptr<PortReservation> reserve(const std::string& /*portName*/) {
        return nullptr;
    }
};

// Where a COM name leads on this system. Read each time a port is opened, so a change applies
// at the next run.
class PortMap {
public:
    virtual ~PortMap() = default;
    // Device path for `portName`; empty when the name has no mapping of its own.
    virtual std::string devicePathFor(const std::string& portName) const = 0;
    // Why no port may be opened through this map now, in words led by its file's path; empty
    // when they may. Asked at every open.
    virtual std::string refusal() const { return {}; }
};

// Leads every COM name to one device: a receiver simulator's, or a test's.
class FixedPortMap final : public PortMap {
public:
    explicit FixedPortMap(std::string device) : device_(std::move(device)) {}
    std::string devicePathFor(const std::string&) const override { return device_; }

private:
    std::string device_;
};

// The default device of a COM name on this system (COMn is /dev/ttyS<n-1> on Linux).
std::string defaultDevicePath(const std::string& portName);

// How the backend treats the line of a port it opens.
struct SerialLineOptions {
    // Where the kernel describes its devices (sysfs on Linux): the line's path is read there,
    // and which devices are the kernel's console, which is never opened.
    std::string kernelDevices = "/sys";
    // The kernel's command line, whose console= names a console too.
    std::string kernelCommandLine = "/proc/cmdline";
    // While the port is open, a USB adapter hands bytes over at once instead of at the ticks of
    // its latency timer (its low-latency mode, set at open and undone at close).
    bool makeFast = true;
};

// The platform's serial backend. `map` (may be null) is asked before the default device.
std::unique_ptr<SerialPortOpener> makeSystemSerialPortOpener(const PortMap* map,
                                                             SerialLineOptions line = {});
// The same with the folder that holds the ports' lock files chosen (on POSIX, /run/lock by
// default) and the line's options. A folder that cannot be used leaves reservations out; opens
// still work.
std::unique_ptr<SerialPortOpener>
makeSystemSerialPortOpener(const PortMap* map, std::string lockFolder, SerialLineOptions line = {});

// What a copy that runs with more rights than its user lets lead it to a device.
struct PrivilegedPortRules {
    // Where the kernel describes its devices (sysfs on Linux), the only judge of what is serial
    // hardware; tests point it at a tree of their own.
    std::string kernelDevices = "/sys";
    // A further rule of the copy's own, asked at every open with the device's path (its links
    // followed) once it is known to be serial hardware, before it is opened: empty to open it,
    // else why not (the open's failure). None: no further rule.
    std::function<std::string(const std::string& device)> deviceRefusal = {};
};

// The serial backend of a copy that runs with more rights than its user: a device is opened only
// when it is serial hardware as the kernel reports it (a UART, a USB serial adapter; not a
// pseudo-terminal, a file, a FIFO or a socket), reached by an absolute path without a symbolic
// link that the user owns, and `map` (the administrator's) does not refuse. Failures say which
// rule refused, led by the path.
std::unique_ptr<SerialPortOpener> makePrivilegedSerialPortOpener(const PortMap* map,
                                                                 PrivilegedPortRules rules = {});

} // namespace tavrine
