// The console's control events delivered as Windows delivers them: on a thread of the process's
// own that runs its handlers (kernel32's CtrlRoutine, where the system starts that thread). For a
// close, a log-off or a shut-down the system ends the process once that thread's handler returns
// (Wine does not, which lets the test watch the thread instead).
#include "core/system/StopRequests.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

// Starts the delivery of `event`; the thread ends when a handler has taken it.
HANDLE deliver(DWORD event) {
    using ThreadStart = DWORD(WINAPI*)(void*);
    const auto ctrlRoutine = reinterpret_cast<ThreadStart>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    if (ctrlRoutine == nullptr) return nullptr;
    return CreateThread(nullptr, 0, ctrlRoutine,
                        reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
}

TEST(StopRequestsWindows, AnEventThatEndsTheProcessWaitsUntilTheProgramHasFinished) {
    for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        auto stop = catchStopRequests();
        HANDLE delivery = deliver(event);
        ASSERT_NE(delivery, nullptr) << GetLastError();
        EXPECT_TRUE(stop->waitFor(30s)) << "the program hears of it";
        // The program finishes its run and shuts down now; the system must not end it meanwhile.
        EXPECT_EQ(WaitForSingleObject(delivery, 500), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the handler returned while the program was still shutting down";
        stop.reset();
        EXPECT_EQ(WaitForSingleObject(delivery, 30000), WAIT_OBJECT_0)
            << "the handler still waits after the program has finished";
        CloseHandle(delivery);
    }
}

} // namespace
} // namespace tavrine
