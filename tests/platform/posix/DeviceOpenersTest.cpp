// Who besides root and a given user may open a node, judged on real files and device nodes: their
// owner, group and mode as chmod and chown leave them, and access lists as the kernel stores them
// (set here through the extended attribute itself, so no setfacl is needed).
#include "platform/posix/AccessList.h"
#include "platform/posix/DeviceOpenersOfUser.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <grp.h>
#include <linux/posix_acl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using Names = std::vector<std::string>;
using test::TempDir;

std::string userNamed(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return "user " + (entry ? std::string(entry->pw_name) : std::to_string(uid));
}

std::string groupNamed(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return "group " + (entry ? std::string(entry->gr_name) : std::to_string(gid));
}

struct Entry {
    unsigned tag;
    unsigned permissions;
    std::uint32_t id = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);
};

// The attribute's bytes as the kernel keeps them: version 2, then tag, permissions and id.
std::string accessListBytes(const std::vector<Entry>& entries, std::uint32_t version = 2) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes += static_cast<char>(value >> (8 * i) & 0xff);
    };
    put(version, 4);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

constexpr unsigned R = ACL_READ, W = ACL_WRITE, X = ACL_EXECUTE;

// A file of owner `owner` and group `group`: as root, ids that name nobody (so that neither is
// root's); as an ordinary user, the user's own.
class OwnedFile {
public:
    OwnedFile() : path(dir.file("ttyJJY")) {
        test::writeFile(path, "");
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(path.c_str(), 4242, 4243), 0);
        }
        struct stat st {};
        ::stat(path.c_str(), &st);
        owner = st.st_uid;
        group = st.st_gid;
        other = owner == 4244 ? 4245 : 4244;
    }

    TempDir dir;
    const std::string path;
    uid_t owner = 0;
    gid_t group = 0;
    uid_t other = 0; // a user who is neither root nor the owner
};

TEST(DeviceOpeners, TheOwnerTheGroupAndEveryoneAsTheModeSays) {
    OwnedFile file;
    if (file.group == 0) GTEST_SKIP() << "this user's own group is root's";
    const std::string owner = userNamed(file.owner);
    const std::string group = groupNamed(file.group);
    const std::string link = file.dir.file("by-id");
    ASSERT_EQ(::symlink(file.path.c_str(), link.c_str()), 0);
    struct Case {
        mode_t mode;
        bool asOwner; // judged for the owner, else for another user
        Names others;
        const char* path = nullptr; // the file itself when none
    } cases[] = {
        {0600, true, {}},
        // An owner may change the mode: a node of another user's is open to them whatever it says.
        {0600, false, {owner}},
        {0000, false, {owner}},
        {0640, true, {group}},
        {0620, true, {group}},
        {0610, true, {}},
        {0604, true, {"everyone"}},
        {0602, true, {"everyone"}},
        {0601, true, {}},
        {0666, false, {owner, group, "everyone"}},
        // A link (such as /dev/serial/by-id/...) is followed to the node.
        {0660, true, {group}, link.c_str()},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod(file.path.c_str(), c.mode), 0);
        const DeviceOpeners openers =
            whoElseMayOpen(c.path ? c.path : file.path, c.asOwner ? file.owner : file.other);
        EXPECT_EQ(openers.others, c.others) << std::oct << c.mode << (c.asOwner ? "" : " other");
        EXPECT_EQ(openers.failure, "");
        EXPECT_FALSE(openers.missing);
    }
}

TEST(DeviceOpeners, NamedUsersAndGroupsOfTheAccessListAndItsMask) {
    OwnedFile file;
    if (file.group == 0) GTEST_SKIP() << "this user's own group is root's";
    const std::string group = groupNamed(file.group);
    const std::string other = userNamed(file.other);
    constexpr std::uint32_t NamedGroup = 4246;
    const std::string named = groupNamed(NamedGroup);
    struct Case {
        const char* name;
        std::vector<Entry> list;
        Names others;
    } cases[] = {
        {"a user named with rw",
         {{ACL_USER_OBJ, R | W},
          {ACL_USER, R | W, file.other},
          {ACL_GROUP_OBJ, 0},
          {ACL_MASK, R | W},
          {ACL_OTHER, 0}},
         {other}},
        {"root and the service's user named",
         {{ACL_USER_OBJ, R | W},
          {ACL_USER, R | W, 0},
          {ACL_USER, R | W, file.owner},
          {ACL_GROUP_OBJ, 0},
          {ACL_MASK, R | W},
          {ACL_OTHER, 0}},
         {}},
        {"root's group named",
         {{ACL_USER_OBJ, R | W},
          {ACL_GROUP_OBJ, 0},
          {ACL_GROUP, R | W, 0},
          {ACL_MASK, R | W},
          {ACL_OTHER, 0}},
         {}},
        {"a group named with r",
         {{ACL_USER_OBJ, R | W},
          {ACL_GROUP_OBJ, 0},
          {ACL_GROUP, R, NamedGroup},
          {ACL_MASK, R},
          {ACL_OTHER, 0}},
         {named}},
        {"a user named with x alone",
         {{ACL_USER_OBJ, R | W},
          {ACL_USER, X, file.other},
          {ACL_GROUP_OBJ, 0},
          {ACL_MASK, R | W | X},
          {ACL_OTHER, 0}},
         {}},
        {"an empty mask takes what the entries give",
         {{ACL_USER_OBJ, R | W},
          {ACL_USER, R | W, file.other},
          {ACL_GROUP_OBJ, R | W},
          {ACL_GROUP, R | W, NamedGroup},
          {ACL_MASK, 0},
          {ACL_OTHER, 0}},
         {}},
        // The mode's group bits show the mask (rw), but the group's own entry gives nothing.
        {"the group's own entry, not the mode",
         {{ACL_USER_OBJ, R | W},
          {ACL_GROUP_OBJ, 0},
          {ACL_GROUP, X, NamedGroup},
          {ACL_MASK, R | W | X},
          {ACL_OTHER, 0}},
         {}},
        {"the group's own entry within the mask",
         {{ACL_USER_OBJ, R | W},
          {ACL_GROUP_OBJ, R},
          {ACL_GROUP, 0, NamedGroup},
          {ACL_MASK, R | W},
          {ACL_OTHER, 0}},
         {group}},
        {"all of them, users first",
         {{ACL_USER_OBJ, R | W},
          {ACL_USER, W, file.other},
          {ACL_GROUP_OBJ, R | W},
          {ACL_GROUP, W, NamedGroup},
          {ACL_MASK, R | W},
          {ACL_OTHER, R}},
         {other, group, named, "everyone"}},
    };
    for (const Case& c : cases) {
        const std::string bytes = accessListBytes(c.list);
        const int set =
            ::setxattr(file.path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0);
        if (set != 0 && errno == ENOTSUP) GTEST_SKIP() << "this file system keeps no access lists";
        ASSERT_EQ(set, 0) << c.name << ": " << std::strerror(errno);
        ASSERT_EQ(readAccessList(file.path).entries.size(), c.list.size()) << c.name;
        const DeviceOpeners openers = whoElseMayOpen(file.path, file.owner);
        EXPECT_EQ(openers.others, c.others) << c.name;
        EXPECT_EQ(openers.failure, "") << c.name;
    }
    // The owner is another user for anyone but the owner, list or no list.
    EXPECT_EQ(whoElseMayOpen(file.path, file.other).others[0], userNamed(file.owner));
}

TEST(DeviceOpeners, DeviceNodesAndWhatIsMissing) {
    // Root's group may read and write the null device, and counts as root's.
    EXPECT_EQ(whoElseMayOpen("/dev/null", ::geteuid()).others, Names{"everyone"});
    // A pseudo-terminal's node is this user's, as a port given to the service is the service's.
    test::PtyPair pty;
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0600), 0);
    EXPECT_EQ(whoElseMayOpen(pty.slavePath(), ::geteuid()).others, Names{});
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0606), 0);
    EXPECT_EQ(whoElseMayOpen(pty.slavePath()).others, Names{"everyone"});

    for (const std::string path : {"/dev/ttyUSB-none", "/dev/null/ttyUSB0"}) {
        const DeviceOpeners openers = whoElseMayOpen(path);
        EXPECT_TRUE(openers.missing) << path;
        EXPECT_EQ(openers.failure.rfind(path + ": ", 0), 0u) << openers.failure;
        EXPECT_EQ(openers.others, Names{});
    }
}

TEST(DeviceOpeners, AnAccessListNotOfItsFormIsNone) {
    const std::vector<Entry> fine = {{ACL_USER_OBJ, R | W},
                                     {ACL_USER, R, 1000},
                                     {ACL_GROUP_OBJ, 0},
                                     {ACL_MASK, R},
                                     {ACL_OTHER, 0}};
    const std::optional<std::vector<AccessListEntry>> read = parseAccessList(accessListBytes(fine));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 5u);
    EXPECT_EQ((*read)[1].tag, unsigned{ACL_USER});
    EXPECT_EQ((*read)[1].permissions, R);
    EXPECT_EQ((*read)[1].id, 1000u);

    const std::string bytes = accessListBytes(fine);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a short header", bytes.substr(0, 3)},
        {"another version", accessListBytes(fine, 1)},
        {"a cut entry", bytes.substr(0, bytes.size() - 1)},
        {"an unknown tag", accessListBytes({{ACL_USER_OBJ, R}, {0x40, R, 7}})},
        {"an unknown permission", accessListBytes({{ACL_USER_OBJ, R | 010}})},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parseAccessList(c.bytes)) << c.name;
}

} // namespace
} // namespace tavrine
