#include "service/windows/ConsoleControls.h"

#include <windows.h>

#include <atomic>

namespace tavrine::win {
namespace {

std::atomic<WakeSignal*> consoleStop{nullptr};

BOOL WINAPI onConsoleEvent(DWORD) {
    if (WakeSignal* stop = consoleStop.load()) stop->raise();
    // Every event is a stop: the service ends after the run under way, as the log wants.
    return TRUE;
}

} // namespace

ConsoleControls::ConsoleControls() {
    consoleStop.store(&stop_);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ConsoleControls::~ConsoleControls() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    consoleStop.store(nullptr);
}

ServiceControl ConsoleControls::take() {
    // Stays raised: nothing else counts after a stop.
    return WaitForSingleObject(reinterpret_cast<HANDLE>(stop_.waitable()), 0) == WAIT_OBJECT_0
               ? ServiceControl::Stop
               : ServiceControl::None;
}

} // namespace tavrine::win
