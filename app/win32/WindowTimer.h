// A one-shot timer of a window on Win32: WM_TIMER with its number, which the window's procedure
// gives to fired().
#pragma once

#include "core/form/MainFormView.h"

#include <windows.h>

namespace tavrine::win32 {

class WindowTimer final : public OneShotTimer {
public:
    // `window` is read as the timer starts: the window may be made after the timer.
    WindowTimer(const HWND& window, UINT_PTR id) : window_(window), id_(id) {}

    void start(std::chrono::milliseconds after) override {
        SetTimer(window_, id_, static_cast<UINT>(after.count()), nullptr);
    }
    void stop() override {
        if (window_ != nullptr) KillTimer(window_, id_);
    }
    // In WM_TIMER: whether it is this timer's; it then runs no more until started again.
    bool fired(WPARAM id) {
        if (id != id_) return false;
        stop();
        return true;
    }

private:
    const HWND& window_;
    UINT_PTR id_;
};

} // namespace tavrine::win32
