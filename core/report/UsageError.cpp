/*
 * Builds the usage error as one string, leaving printing and exiting to the caller.
 */
#include "core/report/UsageError.h"

namespace tavrine {

std::string usageErrorText(const std::string& programName, const std::string& message) {
    return programName + ": " + message + "\n" + "Try '" + programName +
           " --help' for more information.\n";
}

} // namespace tavrine
