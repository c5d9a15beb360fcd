// A spin edit on Win32: an edit control with an up-down control beside it. The value is the text
// read as an integer (the minimum when it is not one), clamped only when the program or the
// arrows set it and when the user leaves the control, never while the user types.
#pragma once

#include <windows.h>

#include <string>

namespace tavrine::win32 {

class SpinEdit {
public:
    // Bounds with minimum equal to maximum mean unbounded.
    SpinEdit(int minValue, int maxValue, int value)
        : minValue_(minValue), maxValue_(maxValue), initial_(value) {}
    SpinEdit(const SpinEdit&) = delete;
    SpinEdit& operator=(const SpinEdit&) = delete;

    // Makes the two controls, the edit with `id`; the parent gets EN_CHANGE and EN_KILLFOCUS
    // as from any edit control.
    void create(HWND parent, int id);
    // Places the pair in `bounds` (parent pixels), the arrows taking the right-hand part.
    void place(const RECT& bounds, int dpi);

    HWND edit() const { return edit_; }
    HWND arrows() const { return arrows_; }
    int value() const;
    std::string text() const; // UTF-8
    // Clamps, then shows the value; an unchanged text is left alone (no EN_CHANGE then).
    void setValue(int value);
    // What an arrow or the Up and Down keys do: the value plus `steps`, through setValue.
    void stepBy(int steps);
    // The user left the control: the value standing there is clamped.
    void clampShownValue() { setValue(value()); }
    void setDecimalSeparator(wchar_t separator) { decimalSeparator_ = separator; }
    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }

private:
    static LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    bool mayBeTyped(wchar_t c) const;

    int minValue_;
    int maxValue_;
    int initial_;
    wchar_t decimalSeparator_ = L'.';
    HWND edit_ = nullptr;
    HWND arrows_ = nullptr;
};

} // namespace tavrine::win32
