/*
 * Picks the settings file and log base from the executable's path. programFilesFor gathers the
 * facts from the system, chooseProgramFiles decides on them without touching the disk, and folders
 * are made only when the user's own are chosen.
 */
#include "core/system/ProgramFolders.h"

#include "core/system/ExecutablePath.h"
#include "core/system/Utf8Path.h"

#include <filesystem>
#include <system_error>

namespace tavrine {
namespace {

std::string fileNameOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // A separator in first place is the root itself, so "/tavrine" gives "/" and not an empty
    // path.
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

ProgramFiles chooseProgramFiles(const std::string& executablePath, bool besideIsWritable,
                                const UserFolders& user) {
    if (besideIsWritable) return {changeFileExt(executablePath, ".ini"), executablePath};
    std::string name = changeFileExt(fileNameOf(executablePath), "");
    // Without this, an empty executable path would give a settings file named just ".ini".
    if (name.empty()) name = "tavrine";
    return {user.config + user.separator + name + ".ini", user.state + user.separator + name};
}

bool isInstalledCopy(const std::string& executablePath) {
    const std::string folder = folderOf(executablePath);
    // For /opt/x/bin/tavrine the folder is /opt/x/bin, so the desktop file is sought under
    // /opt/x/share.
    if (fileNameOf(folder) != "bin") return false;
    std::error_code ignored;
    return std::filesystem::exists(
        pathFromUtf8(folderOf(folder) + "/share/applications/tavrine.desktop"), ignored);
}

ProgramFiles programFilesFor(const std::string& executablePath) {
    // The empty path is ruled out first, since folderOf would turn it into ".", the working
    // directory.
    const bool beside = !executablePath.empty() && !isInstalledCopy(executablePath) &&
                        userMayCreateFilesIn(folderOf(executablePath));
    ProgramFiles files = chooseProgramFiles(executablePath, beside, userFolders());
    if (!beside) {
        // A folder that cannot be made shows up later, as the refused settings write.
        std::error_code ignored;
        std::filesystem::create_directories(pathFromUtf8(folderOf(files.settingsFile)), ignored);
        std::filesystem::create_directories(pathFromUtf8(folderOf(files.logBase)), ignored);
    }
    return files;
}

} // namespace tavrine
