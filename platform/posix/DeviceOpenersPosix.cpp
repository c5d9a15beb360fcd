// Who may open a node, from its owner, group and mode (stat) and its access list.
#include "platform/posix/AccessList.h"
#include "platform/posix/DeviceOpenersOfUser.h"

#include <grp.h>
#include <linux/posix_acl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tavrine {
namespace {

constexpr unsigned ReadOrWrite = ACL_READ | ACL_WRITE;

// "user alice", or "user 4242" where the id names nobody.
std::string userText(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return "user " + std::string(found->pw_name);
    return "user " + std::to_string(uid);
}

std::string groupText(gid_t gid) {
    group entry{};
    group* found = nullptr;
    // A group's entry holds its members' names: room for a crowd.
    std::vector<char> buffer(1 << 16);
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return "group " + std::string(found->gr_name);
    return "group " + std::to_string(gid);
}

void addOnce(std::vector<std::string>& names, std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

} // namespace

DeviceOpeners whoElseMayOpen(const std::string& path, uid_t user) {
    DeviceOpeners openers;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        openers.missing = errno == ENOENT || errno == ENOTDIR;
        openers.failure = path + ": " + std::strerror(errno);
        return openers;
    }
    const AccessListRead list = readAccessList(path);
    if (!list.failure.empty()) {
        openers.failure = path + ": " + list.failure;
        return openers;
    }
    // Without a list the mode's group bits are the group's; with one, they are its mask, and
    // the group's own entry (limited by the mask) says what the group may.
    unsigned mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    unsigned ownGroup = (st.st_mode >> 3) & 07;
    for (const AccessListEntry& entry : list.entries)
        if (entry.tag == ACL_MASK) mask = entry.permissions;
    for (const AccessListEntry& entry : list.entries)
        if (entry.tag == ACL_GROUP_OBJ) ownGroup = entry.permissions & mask;

    std::vector<std::string> users;
    std::vector<std::string> groups;
    const auto addUser = [&](uid_t uid) {
        if (uid != 0 && uid != user) addOnce(users, userText(uid));
    };
    const auto addGroup = [&](gid_t gid) {
        if (gid != 0) addOnce(groups, groupText(gid));
    };
    // An owner may open the node whatever its mode says, having the right to change it.
    addUser(st.st_uid);
    if (ownGroup & ReadOrWrite) addGroup(st.st_gid);
    for (const AccessListEntry& entry : list.entries) {
        if ((entry.permissions & mask & ReadOrWrite) == 0) continue;
        if (entry.tag == ACL_USER) addUser(entry.id);
        if (entry.tag == ACL_GROUP) addGroup(entry.id);
    }
    openers.others = std::move(users);
    openers.others.insert(openers.others.end(), groups.begin(), groups.end());
    if (st.st_mode & (S_IROTH | S_IWOTH)) openers.others.emplace_back("everyone");
    return openers;
}

DeviceOpeners whoElseMayOpen(const std::string& path) {
    return whoElseMayOpen(path, ::geteuid());
}

} // namespace tavrine
