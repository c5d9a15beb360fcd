// UTF-8 and UTF-16 through the system's converters, and FormatMessageW.
#include "platform/windows/WinText.h"

#include <windows.h>

namespace tavrine::win {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // Without a buffer the call only measures. The explicit size means no terminating zero is
    // counted: the three bytes of one kana give 1. With flags 0, invalid bytes become U+FFFD
    // instead of failing the call.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
    return out;
}

std::string narrow(const wchar_t* utf16, std::size_t length) {
    if (length == 0) return {};
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, size, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string narrow(const std::wstring& utf16) {
    return narrow(utf16.data(), utf16.size());
}

std::string systemMessage(unsigned long error) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and writes its address into buffer, hence the cast; LocalFree
    // must release it. Inserts such as %1 stay as they are, since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) text = narrow(buffer, length);
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // The result is never empty, which SystemTimePrivilege relies on: an empty failure text there
    // means the right is enabled.
    if (text.empty()) text = "error " + std::to_string(error);
    return text;
}

} // namespace tavrine::win
