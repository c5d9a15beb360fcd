// A copy that runs with more rights than its user (file capabilities, set-id) takes nothing that
// decides the time from what that user controls: these tell such a copy what it is and what it
// may trust.
#pragma once

#include <string>

namespace tavrine {

// True when this process runs with more rights than the user who started it: file
// capabilities (setcap) or a set-user-ID or set-group-ID executable. On Linux this is the
// kernel's secure-execution flag, the one the dynamic loader itself obeys.
bool runsWithMoreRightsThanItsUser();

// Empty when only root may change what `path` (absolute) leads to: the file, where it exists,
// and every folder on the way belong to root and let nobody else write (a sticky folder such as
// /tmp only when the entry in it is root's), and so do the symbolic links on the way and where
// they lead. Otherwise why not, in words led by the path that fails.
std::string whyNotOnlyRootMayChange(const std::string& path);

// Leaves in this process's environment only the variables of trustedEnvironment(): no TZ, so
// the machine's own time zone decides local time, and none that make a library load code.
void keepOnlyTrustedEnvironment();

} // namespace tavrine
