// The notification-area icon on Win32: tip "Tavrine", clicks reported through the window's
// callback message, and added again when Explorer (and with it the notification area) restarts,
// also in a copy started elevated.
#pragma once

#include <windows.h>

#include <string>

namespace tavrine::win32 {

class TrayIcon {
public:
    // `window` receives `callbackMessage` for the icon's mouse events.
    TrayIcon(HWND window, HICON icon);
    ~TrayIcon() { remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether the notification area holds the icon now.
    bool add();
    void remove();
    bool shown() const { return shown_; }
    // Explorer restarted: the icon comes back if it should be there.
    void notificationAreaCreated();
    // The tip's text (UTF-8), cut to what the notification area holds.
    void setTip(const std::string& tip);
    std::wstring tip() const { return data_.szTip; }

    // RegisterWindowMessage("Tavrine"): the icon's callback message.
    static UINT callbackMessage();
    // RegisterWindowMessage("TaskbarCreated"): Explorer's broadcast after it restarts.
    static UINT taskbarCreatedMessage();
    // The callback's lParam asks to show the window (a left click or double click).
    static bool asksToShowWindow(LPARAM lParam) {
        return lParam == WM_LBUTTONDOWN || lParam == WM_LBUTTONDBLCLK;
    }

private:
    NOTIFYICONDATAW data_{};
    bool wanted_ = false;
    bool shown_ = false;
};

} // namespace tavrine::win32
