// A file's POSIX access list as Linux keeps it, in the extended attribute
// system.posix_acl_access: read and taken apart here, so that no library is needed for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

// One entry: its tag (ACL_USER, ACL_GROUP_OBJ, ... of <linux/posix_acl.h>), its permissions
// (ACL_READ, ACL_WRITE, ACL_EXECUTE) and, for a named user or group, its id.
struct AccessListEntry {
    unsigned tag = 0;
    unsigned permissions = 0;
    std::uint32_t id = 0;
};

// The entries of the attribute's bytes: a little-endian version word (2), then eight bytes an
// entry (tag and permissions of 16 bits, id of 32). None when the bytes are not of that form, or
// hold a tag or permission this reader does not know.
std::optional<std::vector<AccessListEntry>> parseAccessList(std::string_view bytes);

struct AccessListRead {
    std::vector<AccessListEntry> entries; // empty: none, the mode alone decides
    std::string failure;                  // why it could not be read; empty when it could
};

// The access list of the file `path` leads to, its links followed.
AccessListRead readAccessList(const std::string& path);

} // namespace tavrine
