// The about box on Win32: product name, version and maker, a picture that toggles its stretching
// when clicked, and OK (Enter presses it; Escape does nothing; the close box closes).
#pragma once

#include <windows.h>

namespace tavrine::win32 {

inline constexpr const char* MakerName = "Tavrine developers";
inline constexpr const char* MakerEmail = "tavrine@example.org";

// Shows the box modally over `owner` until the user closes it.
void showAboutBox(HWND owner);

} // namespace tavrine::win32
