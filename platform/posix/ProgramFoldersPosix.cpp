// The user's rights and this program's folders among the user's own, from POSIX and the XDG
// base directories.
#include "core/system/ProgramFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tavrine {
namespace {

// $HOME, else the user database's entry; empty when neither is known.
std::string userHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A base-directory variable counts only when it holds an absolute path.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return withoutTrailingSlashes(value);
}

} // namespace

bool userMayCreateFilesIn(const std::string& folder) {
    // access() judges by the real user and group, the person who started the program.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

UserFolders userFolders() {
    const std::string home = withoutTrailingSlashes(userHomeFolder());
    std::string config = absoluteEnv("XDG_CONFIG_HOME");
    std::string state = absoluteEnv("XDG_STATE_HOME");
    if (config.empty()) config = home + "/.config";
    if (state.empty()) state = home + "/.local/state";
    return {config + "/tavrine", state + "/tavrine"};
}

const SystemPlaces& systemPlaces() {
    static const SystemPlaces places{"/etc/tavrine/tavrine.ini", "/var/log/tavrine",
                                     "/run/tavrine/tavrined.sock"};
    return places;
}

} // namespace tavrine
