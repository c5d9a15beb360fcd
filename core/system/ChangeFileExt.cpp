/*
 * Swaps a path's extension by searching its text alone; a dot in a folder name never counts as
 * one.
 */
#include "core/system/ExecutablePath.h"

namespace tavrine {

std::string changeFileExt(const std::string& path, const std::string& ext) {
    auto slash = path.find_last_of("/\\");
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

} // namespace tavrine
