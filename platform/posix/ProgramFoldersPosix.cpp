// The user's rights and home folder, from POSIX.
#include "core/system/ProgramFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tavrine {

bool userMayCreateFilesIn(const std::string& folder) {
    // access() judges by the real user and group, the person who started the program.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string userHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

} // namespace tavrine
