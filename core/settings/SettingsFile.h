// Where the settings file of this program is.
#pragma once

#include <string>

namespace tavrine {

// The executable's full path with its extension replaced by ".ini" (or ".ini" appended).
std::string settingsFilePath();

} // namespace tavrine
