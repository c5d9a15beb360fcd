// The user's rights on a folder and the profile folder, from Win32.
#include "core/system/ProgramFolders.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <string>

namespace tavrine {

bool userMayCreateFilesIn(const std::string& folder) {
    // Access lists decide on Windows, and only trying tells what they allow this user. The
    // probe goes away by itself when its handle closes.
    const DWORD attributes = GetFileAttributesW(win::widen(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::wstring probe =
        win::widen(folder) + L"\\.tavrine-write-probe-" + std::to_wstring(GetCurrentProcessId());
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string userHomeFolder() {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buffer, 32768);
    if (n == 0 || n >= 32768) return {};
    return win::narrow(buffer, n);
}

} // namespace tavrine
