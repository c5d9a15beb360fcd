// The Win32 window in the test's process, with a simulated clock (never the machine's), its
// settings and logs in a folder of the test's own. Port names lead where the test script led
// them (TAVRINE_TEST_COM); without a receiver the runs find no port.
#pragma once

#include "app/win32/MainWindow.h"
#include "core/AppState.h"
#include "core/system/AnsiText.h"
#include "core/system/SimulatedClock.h"
#include "tests/windows/support/WinTempDir.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace tavrine::win32 {

class WindowRig {
public:
    // With a `servicePipe`, the window looks for the service there, as the shipped one does.
    explicit WindowRig(const std::string& servicePipe = {}) : clock_(systemClock(), -42.5) {
        const char* port = std::getenv("TAVRINE_TEST_COM");
        port_ = port != nullptr ? port : "";
        wintest::writeWholeFile(dir_.file("tavrine.ini"),
                                "[Tavrine]\r\nCOM=" + (port_.empty() ? "COM1" : port_) + "\r\n");
        opener_ = makeSystemSerialPortOpener(nullptr);
        state_ = std::make_unique<AppState>(*opener_, clock_);
        window_ = std::make_unique<MainWindow>(
            *state_, ProgramFiles{dir_.file("tavrine.ini"), dir_.file("tavrine")},
            RegionalSettings::japanese(), servicePipe);
    }

    MainWindow& window() { return *window_; }
    HWND control(int id) const { return GetDlgItem(window_->handle(), id); }
    const std::string& port() const { return port_; }
    const AppState& state() const { return *state_; }
    std::string logText() const {
        return fromAnsi(wintest::readWholeFile(state_->Log.LogFileName));
    }
    std::string settingsText() const { return wintest::readWholeFile(dir_.file("tavrine.ini")); }
    // Handles what is waiting, as the event loop would.
    void pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message != WM_QUIT) window_->dispatchMessage(message);
    }
    // Runs the event loop until `done` holds, for at most `limit`; whether it came to hold.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }

private:
    wintest::WinTempDir dir_;
    SimulatedClock clock_;
    std::string port_;
    std::unique_ptr<SerialPortOpener> opener_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace tavrine::win32
