#include "app/win32/SpinEdit.h"

#include "app/win32/UiFont.h"
#include "core/rtl/IntegerText.h"
#include "platform/windows/WinText.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>

namespace tavrine::win32 {

void SpinEdit::create(HWND parent, int id) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    // No buddy: the arrows only report, and the value with its clamping stays here.
    arrows_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                              nullptr, instance, nullptr);
    // The arrows' own position never moves (the parent refuses each change), so that they
    // report every click, also at the ends of the value's range.
    SendMessageW(arrows_, UDM_SETRANGE32, 0, 100);
    SendMessageW(arrows_, UDM_SETPOS32, 0, 50);
    SetWindowSubclass(edit_, editProc, 1, reinterpret_cast<DWORD_PTR>(this));
    const int first =
        minValue_ == maxValue_ ? initial_ : std::clamp(initial_, minValue_, maxValue_);
    SetWindowTextW(edit_, std::to_wstring(first).c_str());
    SetWindowLongPtrW(arrows_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void SpinEdit::place(const RECT& bounds, int dpi) {
    const int arrowWidth = scaled(13, dpi);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    MoveWindow(edit_, bounds.left, bounds.top, width - arrowWidth, height, TRUE);
    MoveWindow(arrows_, bounds.right - arrowWidth, bounds.top, arrowWidth, height, TRUE);
}

std::string SpinEdit::text() const {
    const int length = GetWindowTextLengthW(edit_);
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(edit_, buffer.data(), length + 1);
    buffer.resize(static_cast<std::size_t>(length));
    return win::narrow(buffer);
}

int SpinEdit::value() const {
    return parseInt32(text()).value_or(minValue_);
}

void SpinEdit::setValue(int value) {
    if (minValue_ != maxValue_) value = std::clamp(value, minValue_, maxValue_);
    const std::string shown = std::to_string(value);
    if (shown != text()) SetWindowTextW(edit_, win::widen(shown).c_str());
}

void SpinEdit::stepBy(int steps) {
    // An unbounded control stops at the ends of the integer range instead of wrapping round.
    const long long next = static_cast<long long>(value()) + steps;
    setValue(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

bool SpinEdit::mayBeTyped(wchar_t c) const {
    return (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == decimalSeparator_;
}

LRESULT CALLBACK SpinEdit::editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<SpinEdit*>(data);
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN) {
            self->stepBy(wParam == VK_UP ? 1 : -1);
            return 0;
        }
        break;
    case WM_CHAR:
        // Control characters (Backspace, Ctrl+V and the like) pass; other text is filtered.
        if (wParam >= 0x20 && !self->mayBeTyped(static_cast<wchar_t>(wParam))) return 0;
        break;
    case WM_IME_CHAR:
        return 0;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace tavrine::win32
