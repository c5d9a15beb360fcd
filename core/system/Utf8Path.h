// File-system paths from the program's UTF-8 texts. A path built from a plain std::string is
// read in the system's narrow encoding, which on Windows is the ANSI code page, not UTF-8: a
// folder named 山田 would not be found there.
#pragma once

#include <filesystem>
#include <string>

namespace tavrine {

inline std::filesystem::path pathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace tavrine
