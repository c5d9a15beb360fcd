/*
 * Finds the two SIDs that a pipe client's token is compared with: the user in this process's own
 * token, and a local group found by name. Each is read on first use and kept until the process
 * ends, a failed read included, so the references handed out stay valid. Both go through
 * accountOf, which copies the SID out of the buffer Windows filled.
 */
#include "service/windows/ServiceAccounts.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <sddl.h>

namespace tavrine {
namespace {

AccountSid accountOf(PSID sid) {
    const auto* first = static_cast<const unsigned char*>(sid);
    return {std::vector<unsigned char>(first, first + GetLengthSid(sid)), sidText(sid)};
}

AccountSid readServiceAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    AccountSid account;
    DWORD size = 0;
    // Called without a buffer, this fails but leaves the needed size; a size still 0 means there
    // is nothing to read.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size && GetTokenInformation(token, TokenUser, user.data(), size, &size))
        account = accountOf(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    CloseHandle(token);
    return account;
}

std::optional<AccountSid> lookUpServiceGroup() {
    // Named with this computer, so that a domain's group of the same name is never taken.
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    // Goes in counting the terminating null and comes back without it, so `name` gets no null in
    // its middle.
    DWORD computerSize = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(computer, &computerSize)) return std::nullopt;
    const std::wstring name = std::wstring(computer, computerSize) + L"\\tavrine";
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use;
    LookupAccountNameW(nullptr, name.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || sidSize == 0) return std::nullopt;
    std::vector<unsigned char> sid(sidSize);
    std::wstring domain(domainSize, L'\0');
    // Windows reports a local group as an alias; a user of that name is turned down.
    if (!LookupAccountNameW(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize,
                            &use) ||
        use != SidTypeAlias)
        return std::nullopt;
    return accountOf(sid.data());
}

} // namespace

const AccountSid& serviceAccount() {
    static const AccountSid account = readServiceAccount();
    return account;
}

const std::optional<AccountSid>& serviceGroup() {
    static const std::optional<AccountSid> group = lookUpServiceGroup();
    return group;
}

std::string sidText(void* sid) {
    wchar_t* text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text)) return {};
    std::string result = win::narrow(text);
    // ConvertSidToStringSidW allocates the text, and its caller must free it with LocalFree.
    LocalFree(text);
    return result;
}

} // namespace tavrine
