/*
 * Opens a pseudo-terminal whose master end a test reads and writes, while the program under test
 * opens the slave end by its path.
 */
#include "tests/support/TestPorts.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tavrine::test {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ptsname(master_);
    keptSlave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    tcgetattr(keptSlave_, &tio);
    // Raw mode keeps the terminal from echoing the master's bytes or translating CR and LF. The
    // settings belong to the device, so later opens of the slave share them.
    cfmakeraw(&tio);
    tcsetattr(keptSlave_, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
    if (keptSlave_ >= 0) ::close(keptSlave_);
    if (master_ >= 0) ::close(master_);
}

void PtyPair::writeMaster(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("pty write failed");
}

std::string PtyPair::readMaster() {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    // The 100 ms wait starts afresh after each read, so reading ends at the first gap that long.
    while (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
        char buf[256];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

} // namespace tavrine::test
