// The running executable's path from GetModuleFileNameW, as UTF-8.
#include "core/system/ExecutablePath.h"

#include "platform/windows/WinText.h"

#include <windows.h>

namespace tavrine {

std::string executablePath() {
    // Long paths do not fit MAX_PATH; the call says so by filling the whole buffer.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::wstring buffer(size, L'\0');
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (n == 0) return {};
        if (n < size) return win::narrow(buffer.data(), n);
    }
    return {};
}

} // namespace tavrine
