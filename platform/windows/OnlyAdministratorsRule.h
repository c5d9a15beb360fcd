// Who may change the administrator's settings file on Windows, decided from its owner and its
// access list alone, so that the rule can be tested without a file system that keeps them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrine::win {

// One entry of an access list, as the rule needs it.
struct AccessEntry {
    std::string sid;          // the trustee, as text ("S-1-5-32-544")
    bool allows = true;       // an allow entry (a deny entry takes nothing away here)
    bool inheritOnly = false; // for what is made inside a folder, not for the object itself
    unsigned long mask = 0;   // the rights it gives
};

// The trustees that may change the file anyway: Administrators, SYSTEM, TrustedInstaller and
// `ownAccount` (the service's own).
std::vector<std::string> trustedChangers(const std::string& ownAccount);

// Empty when only `trusted` may change an object with `ownerSid` and `entries` (none: no access
// list at all, which lets everyone do everything); otherwise who else may, in words: the owner
// (an owner may always change the access list) or the first entry that gives another trustee a
// right to write, delete, or change the access list or the owner.
std::string whoElseMayChange(const std::string& ownerSid,
                             const std::optional<std::vector<AccessEntry>>& entries,
                             const std::vector<std::string>& trusted);

} // namespace tavrine::win
