// What steers the service from outside between its runs: a stop, a reread of the settings, a run
// soon. Signals on POSIX; the service control manager's controls (or Ctrl+C) on Windows. Nothing
// interrupts a run.
#pragma once

#include "service/WakeSignal.h"

namespace tavrine {

enum class ServiceControl {
    None,
    Stop,
    Reload,
    RunSoon, // the machine woke from sleep: a run, as a client would ask for one
};

class ServiceControls {
public:
    virtual ~ServiceControls() = default;
    // Ready while a control is pending.
    virtual Waitable waitable() const = 0;
    // The next pending control; None when none is.
    virtual ServiceControl take() = 0;
};

} // namespace tavrine
