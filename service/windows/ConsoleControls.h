// The controls of the service run in a console (--console): Ctrl+C, Ctrl+Break or closing the
// console stop it; there is nothing else to ask of it there.
#pragma once

#include "service/ServiceControls.h"
#include "service/WakeSignal.h"

namespace tavrine::win {

class ConsoleControls final : public ServiceControls {
public:
    // Takes the console's control events over until destroyed; one at a time.
    ConsoleControls();
    ~ConsoleControls() override;
    ConsoleControls(const ConsoleControls&) = delete;
    ConsoleControls& operator=(const ConsoleControls&) = delete;

    Waitable waitable() const override { return stop_.waitable(); }
    ServiceControl take() override;

private:
    WakeSignal stop_;
};

} // namespace tavrine::win
