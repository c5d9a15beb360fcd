// The signals that steer tavrined, read as file-descriptor events between runs (a signalfd):
// SIGTERM and SIGINT end it, SIGHUP rereads its settings. Nothing interrupts a run.
#pragma once

#include "service/WakeSignal.h"

namespace tavrine {

enum class ServiceSignal { None, Stop, Reload };

class ServiceSignals {
public:
    // Blocks the signals in the calling thread and the threads it starts later.
    ServiceSignals();
    ~ServiceSignals();
    ServiceSignals(const ServiceSignals&) = delete;
    ServiceSignals& operator=(const ServiceSignals&) = delete;

    // Ready while a signal is pending.
    Waitable waitable() const { return fd_; }
    // The next pending signal; None when none is.
    ServiceSignal take();

private:
    int fd_;
};

} // namespace tavrine
