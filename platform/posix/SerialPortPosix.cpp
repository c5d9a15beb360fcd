// Serial ports on POSIX: exclusive, raw 8N1 at the requested rate, other line settings kept.
#include "core/system/SerialDevice.h"

#include "platform/posix/KernelConsole.h"
#include "platform/posix/PortLockFile.h"
#include "platform/posix/SerialHardware.h"
#include "platform/posix/SerialLinePath.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace tavrine {
namespace {

speed_t speedFor(int baudRate) {
    return baudRate == 4800 ? B4800 : B9600;
}

std::string heldReason(const std::string& path) {
    return path + ": held by another program";
}

std::string systemReason(const std::string& path, int error) {
    // An exclusive tty answers EBUSY to everyone but its holder.
    if (error == EBUSY || error == EWOULDBLOCK) return heldReason(path);
    return path + ": " + std::strerror(error);
}

SerialOpenResult failed(std::string reason) {
    return {nullptr, std::move(reason)};
}

// Commands are a few bytes that the driver takes at once; a write still waiting after this
// long is held back by the port's flow control.
constexpr std::chrono::milliseconds WriteTimeout{1000};

// A USB adapter's low-latency mode (ASYNC_LOW_LATENCY), set for as long as the port is open: the
// driver then hands bytes over at once (an FTDI chip's latency timer goes to 1 ms). The flag
// outlives the descriptor, so the port's own flags come back at close. Any user may set it.
class LowLatencyMode {
public:
    // Sets the mode on `fd` when it is not set yet; false when the driver has no such mode.
    bool set(int fd) {
        serial_struct info{};
        if (ioctl(fd, TIOCGSERIAL, &info) != 0) return false;
        if (info.flags & ASYNC_LOW_LATENCY) return true;
        const int oldFlags = info.flags;
        info.flags |= ASYNC_LOW_LATENCY;
        if (ioctl(fd, TIOCSSERIAL, &info) != 0) return false;
        oldFlags_ = oldFlags;
        return true;
    }
    void undo(int fd) {
        if (!oldFlags_) return;
        serial_struct info{};
        if (ioctl(fd, TIOCGSERIAL, &info) == 0) {
            info.flags = *oldFlags_;
            ioctl(fd, TIOCSSERIAL, &info);
        }
        oldFlags_.reset();
    }
    bool changed() const { return oldFlags_.has_value(); }

private:
    std::optional<int> oldFlags_;
};

class PosixSerialDevice final : public SerialDevice {
public:
    PosixSerialDevice(int fd, int lockFd, bool exclusiveMode,
                      std::chrono::nanoseconds characterTime, SerialLinePath path,
                      LowLatencyMode lowLatency)
        : fd_(fd), lockFd_(lockFd), exclusiveMode_(exclusiveMode), characterTime_(characterTime),
          path_(std::move(path)), lowLatency_(lowLatency) {}
    ~PosixSerialDevice() override { close(); }

    // The descriptor is non-blocking: a port whose flow control holds our output back (XOFF
    // received, CTS low) would otherwise keep the write, and the window with it, for good.
    bool write(const std::string& bytes) override {
        const auto deadline = std::chrono::steady_clock::now() + WriteTimeout;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t r = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (r > 0) {
                done += static_cast<std::size_t>(r);
                continue;
            }
            if (r < 0 && errno != EINTR && errno != EAGAIN) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
        return true;
    }

    std::size_t read(std::chrono::milliseconds timeout, char* buffer,
                     std::size_t capacity) override {
        pollfd p{fd_, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, static_cast<int>(timeout.count()));
        } while (r < 0 && errno == EINTR);
        if (r <= 0 || !(p.revents & POLLIN)) return 0;
        const ssize_t n = ::read(fd_, buffer, capacity);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    int inQueueCount() override {
        int count = 0;
        if (ioctl(fd_, FIONREAD, &count) != 0) return -1;
        return count;
    }

    bool close() override {
        if (fd_ < 0) return true;
        // The exclusive mode belongs to the tty, not to this descriptor: lift it, or a device
        // that someone else keeps open would refuse our own next open.
        if (exclusiveMode_) ioctl(fd_, TIOCNXCL);
        lowLatency_.undo(fd_);
        // Linux releases the descriptor even when close reports an error, so it is never
        // closed twice; the error still reaches the caller.
        int r = ::close(fd_);
        int error = errno;
        fd_ = -1;
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        return r == 0 || error == EINTR;
    }

    std::chrono::nanoseconds characterTime() const override { return characterTime_; }
    SerialLinePath linePath() const override { return path_; }

private:
    int fd_;
    int lockFd_; // the device's lock file, when this open took it; -1 otherwise
    bool exclusiveMode_;
    std::chrono::nanoseconds characterTime_;
    SerialLinePath path_;
    LowLatencyMode lowLatency_;
};

// Closes a descriptor on every early return.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

class PosixPortReservation final : public PortReservation {
public:
    PosixPortReservation(std::set<dev_t>& reserved, dev_t device, int lockFd)
        : reserved_(reserved), device_(device), lockFd_(lockFd) {
        reserved_.insert(device_);
    }
    ~PosixPortReservation() override {
        reserved_.erase(device_);
        ::close(lockFd_);
    }
    PosixPortReservation(const PosixPortReservation&) = delete;
    PosixPortReservation& operator=(const PosixPortReservation&) = delete;

private:
    std::set<dev_t>& reserved_;
    dev_t device_;
    int lockFd_;
};

class PosixSerialPortOpener final : public SerialPortOpener {
public:
    PosixSerialPortOpener(const PortMap* map, std::string lockFolder, SerialLineOptions line,
                          std::optional<PrivilegedPortRules> privileged = std::nullopt)
        : map_(map), lockFolder_(std::move(lockFolder)), line_(std::move(line)),
          privileged_(std::move(privileged)) {}

    SerialOpenResult open(const std::string& portName, int baudRate) override {
        if (map_ != nullptr)
            if (std::string refusal = map_->refusal(); !refusal.empty()) return failed(refusal);
        std::string path = devicePath(portName);
        if (privileged_) {
            std::string reason;
            path = followLinksNotOwnedByTheUser(path, reason);
            if (path.empty()) return failed(reason);
        }
        // The lock file comes before the device: opening a real port raises its modem lines,
        // which must not disturb a run that keeps the port between its own close and reopen.
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) return failed(systemReason(path, errno));
        // Opening the console would set it to 9600 baud and write commands onto it.
        if (S_ISCHR(named.st_mode))
            if (std::string console =
                    kernelConsoleName(named.st_rdev, line_.kernelDevices, line_.kernelCommandLine);
                !console.empty())
                return failed(path + ": the kernel's console (" + console +
                              "), never a receiver's port; map the port to the receiver's "
                              "device ([Ports] in the settings file)");
        // Judged before it is opened: opening is itself an act on some devices.
        if (privileged_)
            if (std::string what = whatInsteadOfSerialHardware(named, privileged_->kernelDevices);
                !what.empty())
                return failed(path + ": " + what +
                              ", not serial hardware; a copy that may set the clock takes the "
                              "time only from a real serial port");
        if (privileged_ && privileged_->deviceRefusal)
            if (std::string refusal = privileged_->deviceRefusal(path); !refusal.empty())
                return failed(refusal);
        int lockFd = -1;
        if (S_ISCHR(named.st_mode) && !reserved_.count(named.st_rdev)) {
            PortLockAttempt attempt = lockPortFile(lockFolder_, named.st_rdev);
            if (attempt.heldByAnother) return failed(heldReason(path));
            lockFd = attempt.fd;
        }
        FdGuard lock(lockFd);

        // Non-blocking so that a line without carrier does not hold the open, and so that a write
        // can give up (reads and writes wait in poll).
        // The path of a privileged copy has no links left: one put in its place since is refused.
        const int noFollow = privileged_ ? O_NOFOLLOW : 0;
        FdGuard fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | noFollow));
        if (fd.get() < 0) return failed(systemReason(path, errno));
        struct stat opened {};
        if (!isatty(fd.get()) || ::fstat(fd.get(), &opened) != 0)
            return failed(path + ": not a serial device");
        if (opened.st_rdev != named.st_rdev) return failed(path + ": changed while opening");
        // The lock keeps out every cooperating program, root included.
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return failed(systemReason(path, errno));
        // TIOCEXCL keeps out other users as well, but only on a real port: there it ends with
        // the last close, while a pseudo-terminal whose master keeps it open would keep the
        // flag after a killed run and refuse every later open but root's.
        // A pseudo-terminal delivers a byte the moment it is written: no character time passes
        // between its start and its arrival.
        const bool pty = isPseudoTerminal(opened.st_rdev);
        if (!pty && ioctl(fd.get(), TIOCEXCL) != 0) return failed(systemReason(path, errno));
        if (int error = configure(fd.get(), baudRate); error != 0) {
            if (!pty) ioctl(fd.get(), TIOCNXCL);
            return failed(path + ": line settings refused: " + std::strerror(error));
        }
        // Replies still queued from an earlier run (one that was killed, say) are not ours.
        tcflush(fd.get(), TCIFLUSH);

        std::chrono::nanoseconds charTime{0};
        if (!pty) charTime = characterTimeAt(baudRate);
        SerialLinePath linePath = describeSerialLine(opened.st_rdev, line_.kernelDevices);
        LowLatencyMode lowLatency;
        if (linePath.kind == SerialLinePath::Kind::UsbAdapter && line_.makeFast &&
            lowLatency.set(fd.get())) {
            linePath.madeFast = lowLatency.changed();
            // The adapter's timer as the mode left it (1 ms on an FTDI chip).
            linePath.latencyTimerMs =
                describeSerialLine(opened.st_rdev, line_.kernelDevices).latencyTimerMs;
        }
        auto device = std::make_unique<PosixSerialDevice>(
            fd.release(), lock.release(), !pty, charTime, std::move(linePath), lowLatency);
        return {std::move(device), {}};
    }

    std::unique_ptr<PortReservation> reserve(const std::string& portName) override {
        struct stat named {};
        if (::stat(devicePath(portName).c_str(), &named) != 0 || !S_ISCHR(named.st_mode))
            return nullptr;
        PortLockAttempt attempt = lockPortFile(lockFolder_, named.st_rdev);
        if (attempt.fd < 0) return nullptr;
        return std::make_unique<PosixPortReservation>(reserved_, named.st_rdev, attempt.fd);
    }

private:
    std::string devicePath(const std::string& portName) const {
        std::string path = map_ ? map_->devicePathFor(portName) : std::string{};
        return path.empty() ? defaultDevicePath(portName) : path;
    }

    // Raw bytes as the receiver sends them, 8N1 at the rate; flow control and modem-line
    // handling stay as the port had them. 0, or the system's error number.
    static int configure(int fd, int baudRate) {
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) return errno;
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | INPCK);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
        tio.c_cflag |= CS8 | CREAD;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, speedFor(baudRate));
        cfsetospeed(&tio, speedFor(baudRate));
        if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            int error = errno;
            tcflush(fd, TCIOFLUSH);
            return error;
        }
        return 0;
    }

    const PortMap* map_;
    const std::string lockFolder_;
    const SerialLineOptions line_;
    const std::optional<PrivilegedPortRules> privileged_;
    // Devices whose lock a reservation of this opener holds; its opens need no lock of their own.
    std::set<dev_t> reserved_;
};

} // namespace

std::string defaultDevicePath(const std::string& portName) {
    if (portName.size() == 4 && portName[3] >= '1' && portName[3] <= '9')
        return "/dev/ttyS" + std::to_string(portName[3] - '1');
    return "/dev/ttyS0";
}

std::unique_ptr<SerialPortOpener> makeSystemSerialPortOpener(const PortMap* map,
                                                             SerialLineOptions line) {
    // World-writable and sticky on Debian, and where serial programs keep their locks.
    return makeSystemSerialPortOpener(map, "/run/lock", std::move(line));
}

std::unique_ptr<SerialPortOpener>
makeSystemSerialPortOpener(const PortMap* map, std::string lockFolder, SerialLineOptions line) {
    return std::make_unique<PosixSerialPortOpener>(map, std::move(lockFolder), std::move(line));
}

std::unique_ptr<SerialPortOpener> makePrivilegedSerialPortOpener(const PortMap* map,
                                                                 PrivilegedPortRules rules) {
    SerialLineOptions line{.kernelDevices = rules.kernelDevices};
    return std::make_unique<PosixSerialPortOpener>(map, "/run/lock", std::move(line),
                                                   std::move(rules));
}

} // namespace tavrine
