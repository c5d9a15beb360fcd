/*
 * Scans the status file for the first line starting with the field and a colon; stol skips the
 * padding.
 */
#include "bench/ProcessMemory.h"

#include <fstream>

namespace tavrine::bench {

long statusKiB(const std::string& pid, const std::string& field) {
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

} // namespace tavrine::bench
