// Serial ports on Windows: CreateFile without sharing, the driver's queues, 8N1 at the requested
// rate with the DCB's other members kept but for two that lose replies, the time-outs set at the
// open and each read's own.
#include "core/system/SerialDevice.h"

#include "core/UConst.h"
#include "platform/windows/SerialLineSettings.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace tavrine {
namespace {

// Commands are a few bytes that the driver takes at once; a write still waiting after this long is
// held back by the port's flow control (the receiver holding CTS low), which must not hold the
// run, and the window with it, for ever.
constexpr DWORD WriteTimeoutMs = 1000;

// The port's time-outs with reads that wait up to `readMs` for their bytes.
COMMTIMEOUTS timeoutsWithRead(DWORD readMs) {
    COMMTIMEOUTS t{};
    if (readMs == 0) {
        // All zeros would mean "wait for ever"; this combination returns at once.
        t.ReadIntervalTimeout = MAXDWORD;
    } else {
        t.ReadTotalTimeoutConstant = readMs;
    }
    t.WriteTotalTimeoutConstant = WriteTimeoutMs;
    return t;
}

SerialOpenResult failed(std::string reason) {
    return {nullptr, std::move(reason)};
}

std::string systemReason(const std::string& path, DWORD error) {
    // No sharing is asked for, so another holder shows as a refused access.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        return path + ": held by another program";
    return path + ": " + win::systemMessage(error);
}

class WindowsSerialDevice final : public SerialDevice {
public:
    // `readMs` is the read time-out the port was opened with.
    WindowsSerialDevice(HANDLE handle, std::chrono::nanoseconds characterTime, DWORD readMs)
        : handle_(handle), characterTime_(characterTime), currentReadMs_(readMs) {}
    ~WindowsSerialDevice() override { close(); }

    // WriteFile reports success also for a write that its time-out cut short: only the count tells.
    bool write(const std::string& bytes) override {
        DWORD written = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) != FALSE &&
               written == bytes.size();
    }

    // One byte waited for, then what the driver holds besides, which a read of that many
    // returns at once. (A read that returns on its first byte by its time-outs alone,
    // MAXDWORD/MAXDWORD/constant, waits out the constant under Wine.)
    std::size_t read(std::chrono::milliseconds timeout, char* buffer,
                     std::size_t capacity) override {
        if (capacity == 0 || !setReadTimeout(timeout)) return 0;
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, 1, &got, nullptr) || got != 1) return 0;
        const int queued = inQueueCount();
        if (queued <= 0 || capacity == 1) return 1;
        const DWORD more = static_cast<DWORD>(std::min<std::size_t>(queued, capacity - 1));
        DWORD gotMore = 0;
        if (!ReadFile(handle_, buffer + 1, more, &gotMore, nullptr)) return 1;
        return 1 + gotMore;
    }

    int inQueueCount() override {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return -1;
        return static_cast<int>(status.cbInQue);
    }

    bool close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        if (!CloseHandle(handle_)) return false;
        handle_ = INVALID_HANDLE_VALUE;
        return true;
    }

    std::chrono::nanoseconds characterTime() const override { return characterTime_; }

private:
    // A read that returns when bytes arrive or `timeout` has passed; the driver is told only when
    // the time-out changes.
    bool setReadTimeout(std::chrono::milliseconds timeout) {
        const DWORD ms = static_cast<DWORD>(timeout.count() < 0 ? 0 : timeout.count());
        if (ms == currentReadMs_) return true;
        COMMTIMEOUTS t = timeoutsWithRead(ms);
        if (!SetCommTimeouts(handle_, &t)) return false;
        currentReadMs_ = ms;
        return true;
    }

    HANDLE handle_;
    std::chrono::nanoseconds characterTime_;
    DWORD currentReadMs_;
};

class WindowsSerialPortOpener final : public SerialPortOpener {
public:
    explicit WindowsSerialPortOpener(const PortMap* map) : map_(map) {}

    SerialOpenResult open(const std::string& portName, int baudRate) override {
        const std::string path = devicePath(portName);
        HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h == INVALID_HANDLE_VALUE) return failed(systemReason(path, GetLastError()));
        auto give = [h](std::string reason, bool abort) {
            if (abort) PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT);
            CloseHandle(h);
            return failed(std::move(reason));
        };
        if (GetFileType(h) != FILE_TYPE_CHAR) return give(path + ": not a serial device", false);
        auto refused = [&] {
            return give(path + ": line settings refused: " + win::systemMessage(GetLastError()),
                        true);
        };
        if (!SetupComm(h, InQueueSize, OutQueueSize)) return refused();
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb)) return give(path + ": not a serial device", false);
        setLineSettings(dcb, baudRate);
        if (!SetCommState(h, &dcb)) return refused();
        // Before the first write: a run writes before it reads, and the driver's own time-outs may
        // let a write that the receiver holds back wait for ever.
        constexpr DWORD readMs = 0;
        COMMTIMEOUTS timeouts = timeoutsWithRead(readMs);
        if (!SetCommTimeouts(h, &timeouts)) return refused();
        // Replies still queued from an earlier run (one that was killed, say) are not ours.
        PurgeComm(h, PURGE_RXCLEAR);
        const auto charTime = characterTimeAt(static_cast<int>(dcb.BaudRate));
        return {std::make_unique<WindowsSerialDevice>(h, charTime, readMs), {}};
    }

private:
    std::string devicePath(const std::string& portName) const {
        std::string path = map_ ? map_->devicePathFor(portName) : std::string{};
        if (path.empty()) return defaultDevicePath(portName);
        // A bare name such as COM12 is a device only in the device namespace.
        if (path.rfind("\\\\", 0) != 0) path = "\\\\.\\" + path;
        return path;
    }

    const PortMap* map_;
};

} // namespace

void setLineSettings(DCB& dcb, int baudRate) {
    // The rate and the frame change; flow control and the modem lines stay as they are.
    dcb.BaudRate = baudRate == 4800 ? CBR_4800 : CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Not these two, left by another program: with fAbortOnError, one framing error (noise on the
    // line, a receiver switched on) fails every later read until the error is cleared; with
    // fDsrSensitivity, every byte is dropped while DSR is low, as it stays with a receiver that
    // does not drive DSR. Neither is a setting a user chooses for this port.
    dcb.fAbortOnError = FALSE;
    dcb.fDsrSensitivity = FALSE;
}

std::string defaultDevicePath(const std::string& portName) {
    return "\\\\.\\" + portName;
}

std::unique_ptr<SerialPortOpener> makeSystemSerialPortOpener(const PortMap* map,
                                                             SerialLineOptions) {
    return std::make_unique<WindowsSerialPortOpener>(map);
}

std::unique_ptr<SerialPortOpener> makeSystemSerialPortOpener(const PortMap* map, std::string,
                                                             SerialLineOptions) {
    // Windows opens ports without sharing; there is no lock folder to choose, and its drivers
    // describe no line path.
    return std::make_unique<WindowsSerialPortOpener>(map);
}

} // namespace tavrine
