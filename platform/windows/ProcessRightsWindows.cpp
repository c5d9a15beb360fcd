// Windows has no file capabilities and no set-id programs: a program runs with its user's own
// token, so no copy holds rights its user lacks, and there is nothing to trust less.
#include "core/system/ProcessRights.h"

namespace tavrine {

bool runsWithMoreRightsThanItsUser() {
    return false;
}

std::string whyNotOnlyRootMayChange(const std::string&) {
    return {};
}

void keepOnlyTrustedEnvironment() {}

} // namespace tavrine
