// Serial ports on POSIX: exclusive, raw 8N1 at the requested rate, other line settings kept.
#include "core/system/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tavrine {
namespace {

// Unix98 pseudo-terminal slaves use majors 136 to 143; they deliver a byte the moment it is
// written, so no character time passes between its start and its arrival.
bool isPseudoTerminal(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    unsigned major = ::major(st.st_rdev);
    return major >= 136 && major <= 143;
}

speed_t speedFor(int baudRate) {
    return baudRate == 4800 ? B4800 : B9600;
}

class PosixSerialDevice final : public SerialDevice {
public:
    PosixSerialDevice(int fd, std::chrono::nanoseconds characterTime)
        : fd_(fd), characterTime_(characterTime) {}
    ~PosixSerialDevice() override { close(); }

    bool write(const std::string& bytes) override {
        ssize_t r;
        do {
            r = ::write(fd_, bytes.data(), bytes.size());
        } while (r < 0 && errno == EINTR);
        return r >= 0;
    }

    bool readByte(std::chrono::milliseconds timeout, char& out) override {
        pollfd p{fd_, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, static_cast<int>(timeout.count()));
        } while (r < 0 && errno == EINTR);
        if (r <= 0 || !(p.revents & POLLIN)) return false;
        return ::read(fd_, &out, 1) == 1;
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
        ioctl(fd_, TIOCNXCL);
        // Linux releases the descriptor even when close reports an error, so it is never
        // closed twice; the error still reaches the caller.
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0 || errno == EINTR;
    }

    std::chrono::nanoseconds characterTime() const override { return characterTime_; }

private:
    int fd_;
    std::chrono::nanoseconds characterTime_;
};

class PosixSerialPortOpener final : public SerialPortOpener {
public:
    explicit PosixSerialPortOpener(const PortMap* map) : map_(map) {}

    std::unique_ptr<SerialDevice> open(const std::string& portName, int baudRate) override {
        std::string path = map_ ? map_->devicePathFor(portName) : std::string{};
        if (path.empty()) path = defaultDevicePath(portName);
        // Non-blocking so that a line without carrier does not hold the open.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return nullptr;
        if (!isatty(fd) || !claimExclusively(fd) || !configure(fd, baudRate)) {
            ::close(fd);
            return nullptr;
        }
        std::chrono::nanoseconds charTime{0};
        if (!isPseudoTerminal(fd)) // start bit, 8 data bits, stop bit
            charTime = std::chrono::nanoseconds(10LL * 1000000000 / baudRate);
        return std::make_unique<PosixSerialDevice>(fd, charTime);
    }

private:
    // TIOCEXCL keeps other users out but not root; the lock keeps out every cooperating
    // program, root included.
    static bool claimExclusively(int fd) {
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
        return ioctl(fd, TIOCEXCL) == 0;
    }

    // Raw bytes as the receiver sends them, 8N1 at the rate; flow control and modem-line
    // handling stay as the port had them.
    static bool configure(int fd, int baudRate) {
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) return false;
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
            tcflush(fd, TCIOFLUSH);
            return false;
        }
        int flags = fcntl(fd, F_GETFL);
        return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }

    const PortMap* map_;
};

} // namespace

std::string defaultDevicePath(const std::string& portName) {
    if (portName.size() == 4 && portName[3] >= '1' && portName[3] <= '9')
        return "/dev/ttyS" + std::to_string(portName[3] - '1');
    return "/dev/ttyS0";
}

std::unique_ptr<SerialPortOpener> makeSystemSerialPortOpener(const PortMap* map) {
    return std::make_unique<PosixSerialPortOpener>(map);
}

} // namespace tavrine
