// The console's control events set an event that the waits watch; the handler returns at once,
// so the run in progress finishes before the program ends.
#include "core/system/StopRequests.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace tavrine {
namespace {

HANDLE stopEvent = nullptr;

BOOL WINAPI onControl(DWORD) {
    SetEvent(stopEvent);
    return TRUE;
}

class ConsoleControl final : public StopRequests {
public:
    ConsoleControl() {
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(onControl, TRUE);
    }
    ~ConsoleControl() override {
        SetConsoleCtrlHandler(onControl, FALSE);
        CloseHandle(stopEvent);
        stopEvent = nullptr;
    }

    bool waitFor(std::chrono::nanoseconds timeout) override {
        const std::int64_t ms = std::clamp<std::int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(timeout).count(), 0, 0x7fffffff);
        return WaitForSingleObject(stopEvent, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
    }
};

} // namespace

std::unique_ptr<StopRequests> catchStopRequests() {
    return std::make_unique<ConsoleControl>();
}

} // namespace tavrine
