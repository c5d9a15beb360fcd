// The running executable's path from /proc/self/exe.
#include "core/system/ExecutablePath.h"

#include <unistd.h>

#include <climits>

namespace tavrine {

std::string executablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

} // namespace tavrine
