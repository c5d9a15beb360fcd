/*
 * Decides where settings and logs go from the executable's path, its folder's write permission and
 * the environment. programFilesFor runs the whole sequence: it settles whether files may sit
 * beside the program, lets chooseProgramFiles build the names, and creates folders only when the
 * user's own locations were chosen. The other functions here create nothing.
 */
#include "core/system/ProgramFolders.h"

#include "core/system/ExecutablePath.h"
#include "core/system/Utf8Path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavrine {
namespace {

constexpr const char* FolderName = "tavrine";

std::string fileNameOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A base-directory variable counts only when it holds an absolute path.
std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    std::string text = value;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // For "/tavrine" the folder is the root itself; cutting at position 0 would give an empty
    // string.
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

ProgramFiles chooseProgramFiles(const std::string& executablePath, bool besideIsWritable,
                                const UserFolders& user) {
    if (besideIsWritable) return {changeFileExt(executablePath, ".ini"), executablePath};
    std::string name = changeFileExt(fileNameOf(executablePath), "");
    // An empty executable path leaves no name, and the settings file would otherwise be called
    // just ".ini".
    if (name.empty()) name = FolderName;
    return {user.config + "/" + FolderName + "/" + name + ".ini",
            user.state + "/" + FolderName + "/" + name};
}

UserFolders userFoldersFromEnvironment() {
    std::string home = userHomeFolder();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    UserFolders folders{absoluteEnv("XDG_CONFIG_HOME"), absoluteEnv("XDG_STATE_HOME")};
    if (folders.config.empty()) folders.config = home + "/.config";
    if (folders.state.empty()) folders.state = home + "/.local/state";
    return folders;
}

bool isInstalledCopy(const std::string& executablePath) {
    const std::string folder = folderOf(executablePath);
    // /usr/bin/tavrine lies in /usr/bin, so the desktop file is looked for under /usr; a lookup
    // that fails counts as not installed instead of throwing.
    if (fileNameOf(folder) != "bin") return false;
    std::error_code ignored;
    return std::filesystem::exists(
        pathFromUtf8(folderOf(folder) + "/share/applications/tavrine.desktop"), ignored);
}

ProgramFiles programFilesFor(const std::string& executablePath) {
    // The empty path is ruled out first, because folderOf would turn it into ".", the current
    // folder.
    const bool beside = !executablePath.empty() && !isInstalledCopy(executablePath) &&
                        userMayCreateFilesIn(folderOf(executablePath));
    ProgramFiles files = chooseProgramFiles(executablePath, beside, userFoldersFromEnvironment());
    if (!beside) {
        // A folder that cannot be made shows up later, as the refused settings write.
        std::error_code ignored;
        std::filesystem::create_directories(pathFromUtf8(folderOf(files.settingsFile)), ignored);
        std::filesystem::create_directories(pathFromUtf8(folderOf(files.logBase)), ignored);
    }
    return files;
}

} // namespace tavrine
