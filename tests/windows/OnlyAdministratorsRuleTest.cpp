/*
 * Runs a table of owners and access lists through whoElseMayChange, which works on plain values,
 * so no real file or account is needed. Each row gives the exact reason expected, and an empty one
 * means that nobody else may change the file. The accepted accounts come from trustedChangers,
 * which is given the service's own account.
 */
#include "platform/windows/OnlyAdministratorsRule.h"

#include <gtest/gtest.h>

namespace tavrine::win {
namespace {

constexpr const char* Administrators = "S-1-5-32-544";
constexpr const char* System = "S-1-5-18";
constexpr const char* Users = "S-1-5-32-545";
constexpr const char* Everyone = "S-1-1-0";
constexpr const char* LocalService = "S-1-5-19";
// Shares no bit with the write, delete, access-list and owner masks in the cases below, so it
// passes even for Everyone.
constexpr unsigned long ReadAndExecute = 0x1200A9;
// Holds those bits but not the generic ones, 0x40000000 and 0x10000000, which have rows of their
// own.
constexpr unsigned long FullControl = 0x1F01FF;

TEST(OnlyAdministratorsRule, NamesWhoElseMayChangeTheFile) {
    using Entries = std::vector<AccessEntry>;
    // In entries, std::nullopt stands for a file with no access list, which Windows opens to
    // everyone, while empty Entries is a list that grants nothing. The row owned by a user is
    // refused even with empty Entries, because an owner may rewrite the access list.
    struct Case {
        const char* what;
        std::string owner;
        std::optional<Entries> entries;
        std::string why;
    };
    const Case cases[] = {
        {"the default of %ProgramData%", Administrators,
         Entries{{System, true, false, FullControl},
                 {Administrators, true, false, FullControl},
                 {Users, true, false, ReadAndExecute}},
         ""},
        {"the service's own account may write", System,
         Entries{{LocalService, true, false, FullControl}}, ""},
        {"owned by a user", "S-1-5-21-1-2-3-1001", Entries{}, "owned by S-1-5-21-1-2-3-1001"},
        {"no access list", Administrators, std::nullopt, "no access list: everyone may change it"},
        {"users may write", Administrators, Entries{{Users, true, false, 0x0002}},
         "S-1-5-32-545 may change it"},
        {"everyone may delete", Administrators, Entries{{Everyone, true, false, 0x10000}},
         "S-1-1-0 may change it"},
        {"users may change the access list", Administrators, Entries{{Users, true, false, 0x40000}},
         "S-1-5-32-545 may change it"},
        {"users may take the owner", Administrators, Entries{{Users, true, false, 0x80000}},
         "S-1-5-32-545 may change it"},
        {"generic write", Administrators, Entries{{Users, true, false, 0x40000000}},
         "S-1-5-32-545 may change it"},
        {"generic all", Administrators, Entries{{Users, true, false, 0x10000000}},
         "S-1-5-32-545 may change it"},
        {"a folder's delete child", Administrators, Entries{{Users, true, false, 0x0040}},
         "S-1-5-32-545 may change it"},
        // What users may create in %ProgramData% is inherited by the new files only.
        {"inherit-only write", Administrators, Entries{{Users, true, true, 0x0002}}, ""},
        {"a deny entry", Administrators, Entries{{Users, false, false, FullControl}}, ""},
        {"reading only", Administrators, Entries{{Everyone, true, false, ReadAndExecute}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whoElseMayChange(c.owner, c.entries, trustedChangers(LocalService)), c.why)
            << c.what;
}

} // namespace
} // namespace tavrine::win
