// Where the running program's executable lives, so that its settings and logs can sit beside it.
#pragma once

#include <string>

namespace tavrine {

// Full path of the running executable (for example /opt/tavrine/tavrine).
std::string executablePath();

// The path with its extension (the part after the last "." of the file name) replaced by `ext`;
// a name without extension just gets `ext` appended. `ext` includes its dot or is empty.
std::string changeFileExt(const std::string& path, const std::string& ext);

} // namespace tavrine
