// Who besides root and this process's user may open a device node, as its owner, group, mode and
// access list say: whoever may open a receiver's port can type replies into it.
#pragma once

#include <string>
#include <vector>

namespace tavrine {

struct DeviceOpeners {
    // "user alice", "group dialout", "everyone" (an id that names nobody as its number): the
    // users and groups in that order, each once. Empty when only root and this process's user
    // may open the node, or when it could not be told.
    std::vector<std::string> others;
    // Why it could not be told, in words led by the path; empty when it could.
    std::string failure;
    // There is no such node (yet): `failure` says so.
    bool missing = false;
};

// The node that `path` leads to, its symbolic links followed. Others may open it when its owner
// is another user (who may change its mode), when a user other than root and this process's is
// named in its access list with read or write, when a group other than root's has read or write
// (its own group, or one named in the list; an access list's mask limits both), and everyone may
// when the mode gives others read or write. A system that keeps no such rights (Windows) names
// nobody.
DeviceOpeners whoElseMayOpen(const std::string& path);

} // namespace tavrine
