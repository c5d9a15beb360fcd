// The console's control events set an event that the waits watch, so the run in progress finishes
// before the program ends. Ctrl+C and Ctrl+Break end nothing once handled; closing the console,
// logging off and shutting down end the process as soon as the handler returns, so for those the
// handler returns only once the program has finished with its stop requests (it has ended its
// loop and said so), or the system's grace time is long past.
#include "core/system/StopRequests.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace tavrine {
namespace {

// Longer than any grace time Windows gives (5 s after a close, up to 20 s at a log-off or shut-down
// on older systems): the system's own limit comes first; this one only keeps a handler from waiting
// for ever where the system sets none.
constexpr DWORD ShutDownWaitMs = 30000;

// Made once and never closed: a handler may still be running on its own thread when the object
// that set it up is gone.
struct ControlEvents {
    HANDLE stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Set while no program waits for stop requests: it has finished with them, or has none.
    HANDLE programFinished = CreateEventW(nullptr, TRUE, TRUE, nullptr);
};

ControlEvents& controlEvents() {
    static ControlEvents events;
    return events;
}

bool endsProcessOnReturn(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI onControl(DWORD event) {
    const ControlEvents& events = controlEvents();
    SetEvent(events.stopRequested);
    if (endsProcessOnReturn(event)) WaitForSingleObject(events.programFinished, ShutDownWaitMs);
    return TRUE;
}

class ConsoleControl final : public StopRequests {
public:
    ConsoleControl() {
        ResetEvent(events_.stopRequested);
        ResetEvent(events_.programFinished);
        SetConsoleCtrlHandler(onControl, TRUE);
    }
    ~ConsoleControl() override {
        // First: the system may hold its lock of the handlers while one waits for this, and
        // taking the handler off needs that lock.
        SetEvent(events_.programFinished);
        SetConsoleCtrlHandler(onControl, FALSE);
    }

    bool waitFor(std::chrono::nanoseconds timeout) override {
        const std::int64_t ms = std::clamp<std::int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(timeout).count(), 0, 0x7fffffff);
        return WaitForSingleObject(events_.stopRequested, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
    }

private:
    const ControlEvents& events_ = controlEvents();
};

} // namespace

std::unique_ptr<StopRequests> catchStopRequests() {
    return std::make_unique<ConsoleControl>();
}

} // namespace tavrine
