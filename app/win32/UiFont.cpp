/*
 * Chooses the Japanese interface font, finds a window's scale and measures text, with each device
 * context released before its function returns.
 */
#include "app/win32/UiFont.h"

#include <cwchar>

namespace tavrine::win32 {
namespace {

int CALLBACK faceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration: one match is enough.
    return 0;
}

bool faceInstalled(const wchar_t* face) {
    LOGFONTW wanted{};
    // Only a face that offers the Shift-JIS set counts; the same name without it is passed over.
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &wanted, faceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

} // namespace

int dpiOf(HWND window) {
    // GetDpiForWindow exists from Windows 10 1607 on; earlier systems have one scale.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr && window != nullptr) {
        if (UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

HFONT createJapaneseUiFont(int dpi, int designPixels) {
    static const wchar_t* const faces[] = {L"ＭＳ Ｐゴシック", L"MS PGothic", L"MS UI Gothic",
                                           L"Yu Gothic UI",    L"Meiryo UI",  L"IPAPGothic",
                                           L"IPAGothic"};
    // Stays the choice when no candidate is installed; GDI then substitutes a font of its own.
    const wchar_t* face = faces[0];
    for (const wchar_t* candidate : faces) {
        if (faceInstalled(candidate)) {
            face = candidate;
            break;
        }
    }
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading: 12 design pixels
    // at 144 dots per inch give -18.
    font.lfHeight = -scaled(designPixels, dpi);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

SIZE textExtent(HWND window, HFONT font, const wchar_t* text) {
    SIZE size{};
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    // The font must leave the device context before its owner may delete it.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

} // namespace tavrine::win32
