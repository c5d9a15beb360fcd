// Windows has no file capabilities and no set-id programs: a program runs with its user's own
// token, so no copy holds rights its user lacks, and there is nothing to trust less. The
// administrator's file is judged by its owner and access list, and its folder's.
#include "core/system/ProcessRights.h"

#include "platform/windows/OnlyAdministratorsRule.h"
#include "platform/windows/WinText.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <vector>

namespace tavrine {
namespace {

std::string sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "?";
    std::string result = win::narrow(text);
    LocalFree(text);
    return result;
}

// The account this process runs as (the service's own), as text; empty when unknown.
std::string ownAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::string result;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        result = sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    CloseHandle(token);
    return result;
}

// Who else may change `path`, per the rule; a failure to read its protection is said too.
std::string whoElseMayChangePath(const std::wstring& path,
                                 const std::vector<std::string>& trusted) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return "its protection cannot be read: " + win::systemMessage(error);
    std::optional<std::vector<win::AccessEntry>> entries;
    if (dacl != nullptr) {
        entries.emplace();
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace)) continue;
            const auto* header = static_cast<const ACE_HEADER*>(ace);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
                header->AceType != ACCESS_DENIED_ACE_TYPE)
                continue;
            // Allowed and denied entries share their layout.
            auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            entries->push_back({sidText(&entry->SidStart),
                                header->AceType == ACCESS_ALLOWED_ACE_TYPE,
                                (header->AceFlags & INHERIT_ONLY_ACE) != 0, entry->Mask});
        }
    }
    const std::string ownerText = owner ? sidText(owner) : "nobody";
    LocalFree(descriptor);
    return win::whoElseMayChange(ownerText, entries, trusted);
}

} // namespace

bool runsWithMoreRightsThanItsUser() {
    return false;
}

std::string whyNotOnlyRootMayChange(const std::string& path) {
    const std::filesystem::path file(win::widen(path));
    if (!file.is_absolute()) return path + ": not an absolute path";
    const std::vector<std::string> trusted = win::trustedChangers(ownAccount());
    for (const std::filesystem::path& target : {file, file.parent_path()}) {
        // What is not there is judged by its folder, where it would be made.
        if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        if (const std::string why = whoElseMayChangePath(target.wstring(), trusted); !why.empty())
            return win::narrow(target.wstring()) + ": " + why;
    }
    return {};
}

void keepOnlyTrustedEnvironment() {}

} // namespace tavrine
