/*
 * Answers each look-up through a TIniFile made for that call, so the object itself holds just the
 * file's path.
 */
#include "core/settings/IniPortMap.h"

#include "core/settings/SettingsKeys.h"
#include "core/settings/TIniFile.h"

#include <utility>

namespace tavrine {

IniPortMap::IniPortMap(std::string settingsFilePath) : file_(std::move(settingsFilePath)) {}

std::string IniPortMap::devicePathFor(const std::string& portName) const {
    return TIniFile(file_).ReadString(PortsSection, portName, "");
}

} // namespace tavrine
