// Log appends with CreateFileW: nothing but a plain file on a disk, links never followed.
#include "core/log/LogFileAppend.h"

#include "platform/windows/WinText.h"

#include <windows.h>

namespace tavrine {

bool appendToLogFile(const std::string& path, std::string_view bytes) {
    // Shared for reading and writing, so that an editor showing the log never blocks an event.
    // The reparse-point flag opens a link itself, which is then refused below.
    HANDLE h =
        CreateFileW(win::widen(path).c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    while (ok && !bytes.empty()) {
        DWORD written = 0;
        ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written > 0;
        if (ok) bytes.remove_prefix(written);
    }
    CloseHandle(h);
    return ok;
}

} // namespace tavrine
