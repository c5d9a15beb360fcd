// A pseudo-terminal pair whose master side the simulator talks on and whose slave side it keeps
// open itself, so that the program may close and reopen the device without a hang-up.
#pragma once

#include <cstdint>
#include <string>

namespace tavrine::sim {

class PseudoTerminal {
public:
    // Opens the pair with the slave in raw mode at 9600 baud. Throws std::system_error.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Non-blocking master descriptor; -1 after hangUp.
    int masterFd() const { return master_; }
    // The slave device, for example /dev/pts/3.
    const std::string& slavePath() const { return slavePath_; }
    // One byte (start bit, eight data bits, stop bit) at the speed the slave side is set to now:
    // by the program that opened it, or by whatever it lends its line to.
    std::int64_t characterNs() const;
    // Closes both sides: whoever holds the slave sees a hang-up.
    void hangUp();

private:
    int master_ = -1;
    int keptSlave_ = -1;
    std::string slavePath_;
};

// A self-pipe that wakes a thread blocked in poll.
class WakePipe {
public:
    WakePipe(); // throws std::system_error
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int readFd() const { return read_; }
    void wake();
    void drain();

private:
    int read_ = -1;
    int write_ = -1;
};

} // namespace tavrine::sim
