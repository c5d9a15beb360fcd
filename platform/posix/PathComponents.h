// Walking a path one name at a time, as the kernel does, to judge each step and each link.
#pragma once

#include <string>
#include <vector>

namespace tavrine {

// Links followed before a walk gives up with ELOOP: the kernel's own limit.
constexpr int MaxLinkHops = 40;

// The names of `path` in order, without empty names and ".": "/a//b/./c" gives a, b, c.
inline std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t slash = path.find('/', begin);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(begin, slash - begin);
        if (!part.empty() && part != ".") parts.push_back(part);
        begin = slash + 1;
    }
    return parts;
}

} // namespace tavrine
