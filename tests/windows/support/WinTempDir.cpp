/*
 * Gives a test a folder of its own under the user's temporary folder, and helpers that read, write
 * and probe files by path. Paths are held as narrow text and widened just before each Win32 call.
 * The constructor throws when it can make no folder; the destructor ignores failures, so files
 * should be closed before it runs.
 */
#include "tests/windows/support/WinTempDir.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>

namespace tavrine::wintest {

WinTempDir::WinTempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0) throw std::runtime_error("GetTempPathW failed");
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // The path from GetTempPathW already ends in a backslash. Adding the attempt to the tick
        // count changes the name even when the loop runs within one tick.
        const std::wstring candidate = std::wstring(base, n) + L"tavrine-test-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(GetTickCount() + attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = win::narrow(candidate);
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

WinTempDir::~WinTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(win::widen(path_)), ignored);
}

std::string readWholeFile(const std::string& path) {
    // Sharing everything lets a test read a file, such as a log, that is still open for writing
    // elsewhere.
    HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count has to end the loop
    // too.
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file, so no old tail outlives shorter new content.
    HANDLE h = CreateFileW(win::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    CloseHandle(h);
    return ok;
}

bool pathExists(const std::string& path) {
    return GetFileAttributesW(win::widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

unsigned long attributesOf(const std::string& path) {
    return GetFileAttributesW(win::widen(path).c_str());
}

} // namespace tavrine::wintest
