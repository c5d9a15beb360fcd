// A pseudo-terminal pair that survives the program closing its side, and a self-pipe.
#include "tools/receiver_sim/PseudoTerminal.h"

#include "core/system/SerialDevice.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tavrine::sim {

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void closeIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    // Close-on-exec everywhere: a child (the program under a demo) must not hold the master,
    // or a hang-up would never reach it.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    try {
        if (grantpt(master_) != 0) fail("grantpt");
        if (unlockpt(master_) != 0) fail("unlockpt");
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
        slavePath_ = name;
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");

        // The terminal settings live as long as some descriptor holds the slave; holding one
        // here keeps them raw for every open by the program, and keeps the master from seeing
        // a hang-up whenever the program closes its side.
        keptSlave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (keptSlave_ < 0) fail("open slave");
        termios tio{};
        if (tcgetattr(keptSlave_, &tio) != 0) fail("tcgetattr");
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        if (tcsetattr(keptSlave_, TCSANOW, &tio) != 0) fail("tcsetattr");
    } catch (...) {
        closeIfOpen(keptSlave_);
        closeIfOpen(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    hangUp();
}

std::int64_t PseudoTerminal::characterNs() const {
    termios tio{};
    const speed_t speed =
        keptSlave_ >= 0 && tcgetattr(keptSlave_, &tio) == 0 ? cfgetispeed(&tio) : B9600;
    return characterTimeAt(speed == B4800 ? 4800 : speed == B2400 ? 2400 : 9600).count();
}

void PseudoTerminal::hangUp() {
    closeIfOpen(keptSlave_);
    closeIfOpen(master_);
}

WakePipe::WakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe2");
    read_ = fds[0];
    write_ = fds[1];
}

WakePipe::~WakePipe() {
    closeIfOpen(read_);
    closeIfOpen(write_);
}

void WakePipe::wake() {
    const char byte = 1;
    // A full pipe already wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(write_, &byte, 1);
}

void WakePipe::drain() {
    char buffer[64];
    while (read(read_, buffer, sizeof buffer) > 0) {
    }
}

} // namespace tavrine::sim
