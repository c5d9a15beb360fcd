// CP932 conversion with the system's code page 932 tables, one "?" or U+FFFD per bad character.
#include "core/system/AnsiText.h"

#include "platform/windows/WinText.h"

#include <windows.h>

namespace tavrine {
namespace {

constexpr UINT Cp932 = 932;

bool isLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// One CP932 character (one or two bytes) to UTF-16; false when the table has no such character.
bool decodeOne(const char* bytes, int length, std::wstring& out) {
    wchar_t buf[2];
    const int n = MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, bytes, length, buf, 2);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
}

} // namespace

std::string toAnsi(const std::string& utf8) {
    // Characters beyond the basic plane have no CP932 form; replacing them first keeps one "?"
    // per character rather than one per surrogate.
    std::wstring wide;
    for (wchar_t c : win::widen(utf8)) {
        if (c >= 0xDC00 && c <= 0xDFFF) continue; // the second half of a pair: already replaced
        wide += (c >= 0xD800 && c <= 0xDBFF) ? L'?' : c;
    }
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // No best-fit: a character CP932 lacks becomes "?", never a look-alike.
    const int bytes = WideCharToMultiByte(Cp932, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                          0, "?", nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(Cp932, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), bytes, "?",
                        nullptr);
    return out;
}

std::string fromAnsi(const std::string& ansi) {
    std::wstring wide;
    const int size = static_cast<int>(ansi.size());
    const int whole =
        size == 0 ? 0
                  : MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
    if (whole > 0) {
        wide.resize(static_cast<std::size_t>(whole));
        MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, ansi.data(), size, wide.data(), whole);
        return win::narrow(wide);
    }
    // Character by character, so that only the bad bytes turn into U+FFFD.
    for (std::size_t i = 0; i < ansi.size();) {
        const unsigned char c = static_cast<unsigned char>(ansi[i]);
        if (isLeadByte(c) && i + 1 < ansi.size() && decodeOne(&ansi[i], 2, wide)) {
            i += 2;
            continue;
        }
        if (isLeadByte(c) || !decodeOne(&ansi[i], 1, wide)) wide += L'\xFFFD';
        ++i;
    }
    return win::narrow(wide);
}

} // namespace tavrine
