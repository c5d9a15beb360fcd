/*
 * Keeps a wake signal in a Win32 event, whose handle travels as a Waitable so that one thread can
 * wait for several at once.
 */
#include "service/WakeSignal.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavrine {
namespace {

HANDLE handleOf(Waitable waitable) {
    return reinterpret_cast<HANDLE>(waitable);
}

} // namespace

// A manual-reset event: raised stays raised until taken, as the eventfd's counter does.
WakeSignal::WakeSignal()
    : handle_(reinterpret_cast<Waitable>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {
    if (!handle_) throw std::runtime_error("CreateEvent: error " + std::to_string(GetLastError()));
}

WakeSignal::~WakeSignal() {
    CloseHandle(handleOf(handle_));
}

void WakeSignal::raise() {
    SetEvent(handleOf(handle_));
}

bool WakeSignal::take() {
    // A timeout of 0 only asks for the state and never blocks.
    const bool raised = WaitForSingleObject(handleOf(handle_), 0) == WAIT_OBJECT_0;
    ResetEvent(handleOf(handle_));
    return raised;
}

void waitForAny(std::initializer_list<Waitable> waitables, int timeoutMs) {
    std::vector<HANDLE> handles;
    for (Waitable waitable : waitables)
        handles.push_back(handleOf(waitable));
    // The wait is alertable, so a completion routine queued to this thread also ends it. Which
    // handle woke it is not told: callers must ask each source themselves.
    WaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                             timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs), TRUE);
}

} // namespace tavrine
