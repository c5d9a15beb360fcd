// Replacing a file through a flushed temporary file and ReplaceFileW (which keeps the old file's
// access list and attributes) or MoveFileExW for a new file.
#include "core/settings/AtomicFileWrite.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <random>

namespace tavrine {
namespace {

// Takes the error code as an argument, so that the caller reads GetLastError before the string
// work here can overwrite it.
std::string reason(const char* what, DWORD error) {
    return std::string(what) + ": " + win::systemMessage(error);
}

// The folder comes back without its last separator, which createTempBeside adds again:
// "C:\data\a.ini" gives "C:\data", and a bare "a.ini" gives ".".
std::wstring folderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"/\\");
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash);
}

std::wstring fileNameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Writes everything, then flushes it to the disk; empty or the failure.
std::string writeAndFlush(HANDLE h, std::string_view content) {
    // WriteFile may take fewer bytes than offered: of 10 bytes with 4 written, the next round
    // offers the other 6. Empty content skips the loop and is still flushed.
    while (!content.empty()) {
        DWORD written = 0;
        if (!WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr))
            return reason("write", GetLastError());
        // A success that moves no bytes would leave `content` as it was and repeat forever.
        if (written == 0) return "write: nothing written";
        content.remove_prefix(written);
    }
    // Must come before the caller's rename; otherwise a power cut could leave the target's name on
    // a file whose bytes never reached the disk.
    if (!FlushFileBuffers(h)) return reason("flush", GetLastError());
    return {};
}

// A new, uniquely named file beside `target`; INVALID_HANDLE_VALUE with `error` when refused.
HANDLE createTempBeside(const std::wstring& target, std::wstring& tempPath, DWORD& error) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        swprintf(suffix, 16, L"%08x", static_cast<unsigned>(random()));
        // For "C:\data\a.ini" this is something like "C:\data\.a.ini.tmp-0012ab34". The same
        // folder keeps both files on one volume, which the later replace or move needs.
        tempPath = folderOf(target) + L"\\." + fileNameOf(target) + L".tmp-" + suffix;
        // CREATE_NEW fails on a name already in use, so no existing file is opened or emptied.
        HANDLE h = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        // Only a name already taken is worth another draw; any other error would come back each
        // time and goes to the caller at once.
        if (h != INVALID_HANDLE_VALUE || error != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// Not atomic: opening already empties the file, so a later failure leaves it short. Hence only the
// fallback for a folder that refuses new files.
std::string rewriteInPlace(const std::wstring& target, std::string_view content) {
    HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return reason("open", GetLastError());
    std::string failure = writeAndFlush(h, content);
    CloseHandle(h);
    return failure;
}

} // namespace

std::string replaceFileContent(const std::string& path, std::string_view content) {
    const std::wstring target = win::widen(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        // Only a missing file counts as new. A missing folder gives ERROR_PATH_NOT_FOUND and is
        // reported, as no folder is created here.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return reason("attributes", error);
    } else {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "not a regular file";
        // A rename could replace a read-only file; the attribute says it must not change.
        if (attributes & FILE_ATTRIBUTE_READONLY) return "the file is read-only";
        // Whether this user may write it: the access list decides, and only opening tells.
        HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) return reason("access", GetLastError());
        CloseHandle(probe);
    }

    std::wstring tempPath;
    DWORD error = 0;
    HANDLE h = createTempBeside(target, tempPath, error);
    if (h == INVALID_HANDLE_VALUE) {
        // The probe has shown the file itself to be writable, so a denial here concerns adding a
        // file to the folder.
        if (exists && error == ERROR_ACCESS_DENIED) return rewriteInPlace(target, content);
        return reason("create", error);
    }
    std::string failure = writeAndFlush(h, content);
    // The handle shares nothing, so the replace, the move or the delete by name would fail while
    // it is open.
    CloseHandle(h);
    // ReplaceFileW keeps the old file's access list but not its attributes (hidden, say).
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // Set before the swap, so that a hidden file does not show up for a moment. The result is not
    // checked: a refusal costs the attributes, not the new content.
    if (failure.empty() && exists && (attributes & Kept) != 0)
        SetFileAttributesW(tempPath.c_str(), attributes & Kept);
    if (failure.empty()) {
        // ReplaceFileW needs a file to replace, so a new one is moved instead; if a target has
        // appeared since the check, the move overwrites it.
        const BOOL replaced = exists
                                  ? ReplaceFileW(target.c_str(), tempPath.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                  : MoveFileExW(tempPath.c_str(), target.c_str(),
                                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!replaced) failure = reason(exists ? "replace" : "rename", GetLastError());
    }
    if (!failure.empty()) {
        DeleteFileW(tempPath.c_str());
        return failure;
    }
    return {};
}

// Always moves a fresh file into place, without the in-place fallback, so the result has the
// access list it got on creation in the folder, not the old file's.
std::string publishFileContent(const std::string& path, std::string_view content, unsigned) {
    const std::wstring target = win::widen(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // The attributes are those of the link itself. Tested before the directory bit, since a
        // link to a folder carries both.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return "a symbolic link stands there, and is never followed";
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "not a regular file";
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        return reason("attributes", error);
    }
    std::wstring tempPath;
    DWORD error = 0;
    HANDLE h = createTempBeside(target, tempPath, error);
    if (h == INVALID_HANDLE_VALUE)
        return "cannot create a file in " + win::narrow(folderOf(target)) + ": " +
               win::systemMessage(error);
    std::string failure = writeAndFlush(h, content);
    CloseHandle(h);
    // Moving over a link replaces the link, never what it leads to.
    if (failure.empty() && !MoveFileExW(tempPath.c_str(), target.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = reason("rename", GetLastError());
    // Covers a failed write as well as a failed move; after a success the temporary name is gone.
    if (!failure.empty()) DeleteFileW(tempPath.c_str());
    return failure;
}

} // namespace tavrine
