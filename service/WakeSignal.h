// A flag one thread raises to wake another that polls file descriptors (an eventfd).
#pragma once

namespace tavrine {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    // Lowers the flag; true when it was raised.
    bool take();
    // Readable while raised.
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace tavrine
