/*
 * Adjusts the process token, so the right is enabled for the whole process and not just the
 * calling thread. The constructor records its outcome in failure_, which enabled() tests for
 * emptiness, and keeps the token handle open for the destructor to undo the change with.
 */
#include "platform/windows/SystemTimePrivilege.h"

#include "platform/windows/WinText.h"

#include <windows.h>

namespace tavrine::win {

SystemTimePrivilege::SystemTimePrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        failure_ = systemMessage(GetLastError());
        return;
    }
    // Stored before the steps that can fail, so the destructor closes the handle after an early
    // return too.
    token_ = token;
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, SE_SYSTEMTIME_NAME, &wanted.Privileges[0].Luid)) {
        failure_ = systemMessage(GetLastError());
        return;
    }
    TOKEN_PRIVILEGES previous{};
    DWORD previousSize = sizeof previous;
    // Success alone does not mean the right was granted: a token without it reports
    // ERROR_NOT_ALL_ASSIGNED, which is the usual case for a user who was not given the right.
    const BOOL adjusted =
        AdjustTokenPrivileges(token, FALSE, &wanted, sizeof wanted, &previous, &previousSize);
    // Read at once, before another system call can overwrite it.
    const DWORD error = GetLastError();
    if (!adjusted || error != ERROR_SUCCESS) {
        failure_ = systemMessage(adjusted ? ERROR_PRIVILEGE_NOT_HELD : error);
        return;
    }
    // previous lists only privileges this call changed: if the right was already enabled the count
    // is 0, and the destructor leaves it enabled.
    restore_ = previous.PrivilegeCount == 1;
    if (restore_) previousAttributes_ = previous.Privileges[0].Attributes;
}

SystemTimePrivilege::~SystemTimePrivilege() {
    HANDLE token = static_cast<HANDLE>(token_);
    if (token == nullptr) return;
    if (restore_) {
        TOKEN_PRIVILEGES back{};
        back.PrivilegeCount = 1;
        back.Privileges[0].Attributes = previousAttributes_;
        if (LookupPrivilegeValueW(nullptr, SE_SYSTEMTIME_NAME, &back.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &back, 0, nullptr, nullptr);
    }
    CloseHandle(token);
}

} // namespace tavrine::win
