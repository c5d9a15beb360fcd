/*
 * Reads a file's access list from its extended attribute and decodes the bytes without a library.
 * readAccessList fetches the bytes, retrying when the list grows in between, and hands them to
 * parseAccessList, which accepts the whole list or nothing. A file without a list is a success
 * with no entries, distinct from a failure, which carries a reason.
 */
#include "platform/posix/AccessList.h"

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace tavrine {
namespace {

constexpr const char* AccessListAttribute = "system.posix_acl_access";

// Builds the value from the highest byte down, whatever the machine's byte order: 34 12
// (hexadecimal) gives 0x1234. The caller must make sure that `at + width` lies within `bytes`.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool isKnownTag(unsigned tag) {
    switch (tag) {
    case ACL_USER_OBJ:
    case ACL_USER:
    case ACL_GROUP_OBJ:
    case ACL_GROUP:
    case ACL_MASK:
    case ACL_OTHER:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<std::vector<AccessListEntry>> parseAccessList(std::string_view bytes) {
    constexpr std::size_t Header = sizeof(posix_acl_xattr_header);
    constexpr std::size_t Entry = sizeof(posix_acl_xattr_entry);
    // The size test comes first because the subtraction would wrap on shorter input. With a header
    // of 4 bytes and entries of 8, 28 bytes hold three entries and 30 are refused; a header alone
    // gives an empty list.
    if (bytes.size() < Header || (bytes.size() - Header) % Entry != 0 ||
        littleEndian(bytes, 0, 4) != POSIX_ACL_XATTR_VERSION)
        return std::nullopt;
    std::vector<AccessListEntry> entries;
    for (std::size_t at = Header; at < bytes.size(); at += Entry) {
        AccessListEntry entry{.tag = littleEndian(bytes, at, 2),
                              .permissions = littleEndian(bytes, at + 2, 2),
                              .id = littleEndian(bytes, at + 4, 4)};
        if (!isKnownTag(entry.tag) || (entry.permissions & ~0007u) != 0) return std::nullopt;
        entries.push_back(entry);
    }
    return entries;
}

AccessListRead readAccessList(const std::string& path) {
    AccessListRead read;
    const auto failed = [&read](const char* what) {
        read.failure = std::string(what) + std::strerror(errno);
        return read;
    };
    // The list may change between asking its size and reading it: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), AccessListAttribute, nullptr, 0);
        // No list on this file, or a file system without such lists: both leave entries and
        // failure empty.
        if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) return read;
        if (size < 0) return failed("its access list cannot be read: ");
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const ssize_t got =
            ::getxattr(path.c_str(), AccessListAttribute, bytes.data(), bytes.size());
        // The list outgrew the buffer since its size was asked, so the next try asks again.
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return failed("its access list cannot be read: ");
        // A list that shrank meanwhile fills only part of the buffer; the unused zeros must not be
        // parsed as entries.
        bytes.resize(static_cast<std::size_t>(got));
        std::optional<std::vector<AccessListEntry>> entries = parseAccessList(bytes);
        if (!entries)
            read.failure = "its access list is not of the form this program reads";
        else
            read.entries = std::move(*entries);
        return read;
    }
    read.failure = "its access list changed while it was read";
    return read;
}

} // namespace tavrine
