// A folder of this user's own, for files other users must not reach or plant (in /tmp, say).
#pragma once

#include <string>

namespace tavrine {

// Makes the folder `path` with mode 0700 when it is missing (its parent must exist), or checks
// the one that is there: a real folder, not a symbolic link, owned by this user, that nobody
// else may write; its mode is then narrowed to 0700. Empty when the folder may be used, else
// why not, in words led by the path.
std::string makePrivateFolder(const std::string& path);

} // namespace tavrine
