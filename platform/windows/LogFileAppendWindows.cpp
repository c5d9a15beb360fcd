// Log appends with CreateFileW: nothing but a plain file on a disk, links never followed. A handle
// that may only append cannot cut the file, so a record cut short is ended with its line end.
#include "core/log/LogFileAppend.h"

#include "core/log/LogFormat.h"
#include "platform/windows/WinText.h"

#include <windows.h>

namespace tavrine {
namespace {

std::string systemReason(const char* what, DWORD error) {
    return std::string(what) + ": " + win::systemMessage(error);
}

} // namespace

std::string appendToLogFile(const std::string& path, std::string_view bytes) {
    // Shared for reading and writing, so that an editor showing the log never blocks an event.
    // The reparse-point flag opens a link itself, which is then refused below.
    HANDLE h =
        CreateFileW(win::widen(path).c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return systemReason("open", GetLastError());
    std::string reason;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        reason = "open: not a plain file";
    std::size_t written = 0;
    while (reason.empty() && written < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + written, static_cast<DWORD>(bytes.size() - written), &n,
                       nullptr))
            reason = systemReason("write", GetLastError());
        else if (n == 0)
            reason = "write: the system took no bytes";
        else
            written += n;
    }
    if (!reason.empty() && written > 0) {
        DWORD n = 0;
        const bool ended =
            WriteFile(h, LogLineEnd.data(), static_cast<DWORD>(LogLineEnd.size()), &n, nullptr) &&
            n == LogLineEnd.size();
        reason += "; its first " + std::to_string(written) + " bytes stay in the file" +
                  (ended ? ", ended with a line end" : ", without a line end");
    }
    CloseHandle(h);
    return reason;
}

} // namespace tavrine
