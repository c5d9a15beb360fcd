/*
 * Builds a segment's name for messages, unit 2 giving key 0x4e545032, and tries its open() through
 * an object dropped on return.
 */
#include "core/system/NtpSharedMemory.h"

#include <cstdio>

namespace tavrine {

std::string ntpShmName(int unit) {
    char key[16];
    std::snprintf(key, sizeof key, "0x%08lx", NtpShmKeyBase + unit);
    return "NTP shared memory unit " + std::to_string(unit) + " (key " + key + ")";
}

std::string prepareNtpSharedMemory(int unit, std::optional<int> mode) {
    return ntpSharedMemory(unit, mode)->open();
}

} // namespace tavrine
