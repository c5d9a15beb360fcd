/*
 * Gives device paths from the settings file only while that file passes the root-only check, which
 * runs again at every lookup.
 */
#include "core/settings/SystemSettings.h"

#include "core/system/ProcessRights.h"
#include "core/system/SystemWords.h"

#include <utility>

namespace tavrine {

// entries_ is built from the member because the parameter is already moved from; fileName_ must
// therefore stay declared before entries_.
SystemPortMap::SystemPortMap(std::string file) : fileName_(std::move(file)), entries_(fileName_) {}

std::string SystemPortMap::devicePathFor(const std::string& portName) const {
    return refusal().empty() ? entries_.devicePathFor(portName) : std::string{};
}

std::string SystemPortMap::refusal() const {
    const std::string why = whyNotOnlyRootMayChange(fileName_);
    if (why.empty()) return {};
    const SystemWords& words = systemWords();
    return fileName_ + " is not " + words.administratorsAlone + " (" + why +
           "); a copy that may set the clock takes its ports only from a file that " +
           words.onlyAdministrators + " may change";
}

} // namespace tavrine
