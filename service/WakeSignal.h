// A flag one thread raises to wake another, and the wait for such flags and the service's other
// kernel objects: an eventfd and poll on POSIX, an event and WaitForMultipleObjectsEx on Windows.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace tavrine {

// What a thread can wait on: a file descriptor on POSIX (ready when readable), a HANDLE on
// Windows (ready when signalled).
using Waitable = std::intptr_t;

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    // Lowers the flag; true when it was raised.
    bool take();
    // Ready while raised.
    Waitable waitable() const { return handle_; }

private:
    Waitable handle_;
};

// Waits until one of `waitables` is ready or `timeoutMs` has passed (-1: no limit). On Windows
// the wait is alertable: the calling thread's I/O completion routines run in it, and it returns
// after them.
void waitForAny(std::initializer_list<Waitable> waitables, int timeoutMs);

} // namespace tavrine
