// The windows' font and their pixel layout at the monitor's scale.
#pragma once

#include <windows.h>

namespace tavrine::win32 {

// Design pixels (at 96 dots per inch) at `dpi`.
inline int scaled(int designPixels, int dpi) {
    return MulDiv(designPixels, dpi, 96);
}

// The dots per inch of the monitor that shows `window` (the system's where that cannot be told).
int dpiOf(HWND window);

// "ＭＳ Ｐゴシック" at height -12 (or -`designPixels`) with the Shift-JIS character set, scaled
// to `dpi`; the first Japanese face that is installed where it is not (a Windows without the
// Japanese fonts, Wine). The caller deletes it.
constexpr int UiFontPixels = 12;
HFONT createJapaneseUiFont(int dpi, int designPixels = UiFontPixels);

// Width and height of `text` (UTF-16) in `font`.
SIZE textExtent(HWND window, HFONT font, const wchar_t* text);

} // namespace tavrine::win32
