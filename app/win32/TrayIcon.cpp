#include "app/win32/TrayIcon.h"

#include "platform/windows/WinText.h"

#include <shellapi.h>

#include <cwchar>

namespace tavrine::win32 {

TrayIcon::TrayIcon(HWND window, HICON icon) {
    data_.cbSize = sizeof data_;
    data_.hWnd = window;
    data_.uID = 1;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = callbackMessage();
    data_.hIcon = icon;
    wcsncpy(data_.szTip, L"Tavrine", sizeof data_.szTip / sizeof data_.szTip[0] - 1);
    // Explorer runs with the user's ordinary rights; a copy started elevated would otherwise
    // never hear its broadcast, the system dropping messages from a lower integrity level.
    ChangeWindowMessageFilterEx(window, taskbarCreatedMessage(), MSGFLT_ALLOW, nullptr);
}

UINT TrayIcon::callbackMessage() {
    static const UINT message = RegisterWindowMessageW(L"Tavrine");
    return message;
}

UINT TrayIcon::taskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

bool TrayIcon::add() {
    wanted_ = true;
    if (!shown_) shown_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
    return shown_;
}

void TrayIcon::remove() {
    wanted_ = false;
    if (shown_) Shell_NotifyIconW(NIM_DELETE, &data_);
    shown_ = false;
}

void TrayIcon::notificationAreaCreated() {
    if (!wanted_) return;
    // A restarted Explorer has lost the icon; a notification area that only redrew itself (the
    // broadcast also follows a change of scale) still holds it and takes it back as it is.
    shown_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE ||
             Shell_NotifyIconW(NIM_MODIFY, &data_) != FALSE;
}

void TrayIcon::setTip(const std::string& tip) {
    const std::wstring wide = win::widen(tip);
    const std::size_t room = sizeof data_.szTip / sizeof data_.szTip[0] - 1;
    const std::size_t length = wide.size() < room ? wide.size() : room;
    wide.copy(data_.szTip, length);
    data_.szTip[length] = L'\0';
    if (shown_) Shell_NotifyIconW(NIM_MODIFY, &data_);
}

} // namespace tavrine::win32
