/*
 * Ties the settings file to the executable's own folder and name.
 */
#include "core/settings/SettingsFile.h"

#include "core/system/ExecutablePath.h"

namespace tavrine {

std::string settingsFilePath() {
    return changeFileExt(executablePath(), ".ini");
}

} // namespace tavrine
