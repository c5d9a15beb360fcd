#include "platform/windows/OnlyAdministratorsRule.h"

#include <algorithm>

namespace tavrine::win {
namespace {

// The rights that change a file or a folder's content, its name or its protection: write and
// append data (a folder's add file and add folder), extended attributes, attributes, delete,
// delete a child, change the access list, take the owner, and the generic write and all.
constexpr unsigned long ChangingRights = 0x0002 | 0x0004 | 0x0010 | 0x0040 | 0x0100 | 0x10000 |
                                         0x40000 | 0x80000 | 0x40000000 | 0x10000000;

bool isTrusted(const std::string& sid, const std::vector<std::string>& trusted) {
    return std::find(trusted.begin(), trusted.end(), sid) != trusted.end();
}

} // namespace

std::vector<std::string> trustedChangers(const std::string& ownAccount) {
    return {"S-1-5-32-544", "S-1-5-18",
            "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", ownAccount};
}

std::string whoElseMayChange(const std::string& ownerSid,
                             const std::optional<std::vector<AccessEntry>>& entries,
                             const std::vector<std::string>& trusted) {
    if (!isTrusted(ownerSid, trusted)) return "owned by " + ownerSid;
    if (!entries) return "no access list: everyone may change it";
    for (const AccessEntry& entry : *entries) {
        if (!entry.allows || entry.inheritOnly || (entry.mask & ChangingRights) == 0) continue;
        if (!isTrusted(entry.sid, trusted)) return entry.sid + " may change it";
    }
    return {};
}

} // namespace tavrine::win
