// Settings and logs stay beside the executable when the user may write there (a portable copy,
// a build tree), else they go to the user's XDG folders. Rights are judged for the user running
// the program, so the refusals run in a child that is not root.
#include "core/system/ProgramFolders.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

const UserFolders User{"/home/u/.config/tavrine", "/home/u/.local/state/tavrine"};
const UserFolders WindowsUser{"C:\\Users\\u\\AppData\\Roaming\\Tavrine",
                              "C:\\Users\\u\\AppData\\Local\\Tavrine", '\\'};

TEST(ProgramFolders, ChoosesBesideTheExecutableOrTheUserFolders) {
    struct Case {
        std::string exe;
        bool beside;
        std::string settings;
        std::string logBase;
        const UserFolders& user = User;
    } cases[] = {
        {"/opt/tavrine/tavrine", true, "/opt/tavrine/tavrine.ini", "/opt/tavrine/tavrine"},
        {"C:\\Tools\\clock.exe", true, "C:\\Tools\\clock.ini", "C:\\Tools\\clock.exe"},
        {"/usr/bin/tavrine", false, "/home/u/.config/tavrine/tavrine.ini",
         "/home/u/.local/state/tavrine/tavrine"},
        // Each program keeps its own files: the demo never shares the real program's settings.
        {"/usr/bin/tavrine-demo", false, "/home/u/.config/tavrine/tavrine-demo.ini",
         "/home/u/.local/state/tavrine/tavrine-demo"},
        {"/usr/lib/x.y/clock.bin", false, "/home/u/.config/tavrine/clock.ini",
         "/home/u/.local/state/tavrine/clock"},
        {"", false, "/home/u/.config/tavrine/tavrine.ini", "/home/u/.local/state/tavrine/tavrine"},
        // Windows' folders are joined with its own separator.
        {"C:\\Program Files\\Tavrine\\tavrine.exe", false,
         "C:\\Users\\u\\AppData\\Roaming\\Tavrine\\tavrine.ini",
         "C:\\Users\\u\\AppData\\Local\\Tavrine\\tavrine", WindowsUser},
    };
    for (const auto& c : cases) {
        ProgramFiles files = chooseProgramFiles(c.exe, c.beside, c.user);
        EXPECT_EQ(files.settingsFile, c.settings) << c.exe;
        EXPECT_EQ(files.logBase, c.logBase) << c.exe;
    }
}

TEST(ProgramFolders, FolderOfAPath) {
    EXPECT_EQ(folderOf("/opt/tavrine/tavrine"), "/opt/tavrine");
    EXPECT_EQ(folderOf("/tavrine"), "/");
    EXPECT_EQ(folderOf("tavrine"), ".");
}

// A folder tree the child (uid 65534) can enter, with a program folder of the given mode and
// home/config/state folders it owns.
struct Machine {
    test::TempDir dir;
    Machine() { ::chmod(dir.path().c_str(), 0755); }
    std::string folder(const std::string& name, mode_t mode) const {
        std::string path = dir.file(name);
        ::mkdir(path.c_str(), 0700);
        ::chmod(path.c_str(), mode); // not through mkdir's mode: the umask would cut it
        return path;
    }
};

// What programFilesFor() says in a child that is not root, with the environment given.
std::string filesAsUser(const std::string& exe,
                        const std::vector<std::pair<const char*, std::string>>& env) {
    auto child = test::runAsNobody([&] {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            ::unsetenv(name);
        for (const auto& [name, value] : env)
            ::setenv(name, value.c_str(), 1);
        ProgramFiles files = programFilesFor(exe);
        struct stat st {};
        bool made = ::stat(folderOf(files.settingsFile).c_str(), &st) == 0 &&
                    ::stat(folderOf(files.logBase).c_str(), &st) == 0;
        return files.settingsFile + "|" + files.logBase + (made ? "" : "|folders missing");
    });
    EXPECT_EQ(child.exitCode, 0) << "the child could not drop root";
    return child.output;
}

TEST(ProgramFolders, AFolderTheUserMayWriteKeepsTheFilesBesideTheProgram) {
    Machine m;
    const std::string exe = m.folder("portable", 0777) + "/tavrine";
    const std::string home = m.folder("home", 0777);
    EXPECT_EQ(filesAsUser(exe, {{"HOME", home}}), exe + ".ini|" + exe);
    EXPECT_FALSE(test::fileExists(home + "/.config"));
}

TEST(ProgramFolders, AFolderOnlyRootMayWriteSendsTheUserToTheXdgFolders) {
    Machine m;
    // Run by an ordinary user, the folder is that user's own: without its write bit it refuses
    // its owner as root's 0755 folder refuses everyone else.
    const bool root = ::geteuid() == 0;
    const std::string exe = m.folder("bin", root ? 0755 : 0555) + "/tavrine";
    const std::string home = m.folder("home", 0777);
    EXPECT_EQ(filesAsUser(exe, {{"HOME", home}}),
              home + "/.config/tavrine/tavrine.ini|" + home + "/.local/state/tavrine/tavrine");
    // Root itself may write there, and keeps the original's place.
    if (root) {
        EXPECT_EQ(programFilesFor(exe).settingsFile, exe + ".ini");
    }
}

TEST(ProgramFolders, TheXdgVariablesWinOverTheHomeFolder) {
    Machine m;
    const std::string exe = m.folder("bin", 0555) + "/tavrine";
    const std::string home = m.folder("home", 0777);
    const std::string config = m.dir.file("home/cfg");
    const std::string state = m.dir.file("home/st/deeper");
    EXPECT_EQ(
        filesAsUser(exe,
                    {{"HOME", home}, {"XDG_CONFIG_HOME", config + "/"}, {"XDG_STATE_HOME", state}}),
        config + "/tavrine/tavrine.ini|" + state + "/tavrine/tavrine");
    // A relative value is no base folder at all.
    EXPECT_EQ(
        filesAsUser(exe, {{"HOME", home}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}}),
        home + "/.config/tavrine/tavrine.ini|" + home + "/.local/state/tavrine/tavrine");
}

// `cmake --install --prefix ~/.local` gives the user a writable bin folder; an installed copy
// still keeps its files in the user's folders, not among the programs.
TEST(ProgramFolders, AnInstalledCopyUsesTheXdgFoldersEvenWhereItMayWrite) {
    Machine m;
    const std::string prefix = m.folder("prefix", 0777);
    const std::string exe = m.folder("prefix/bin", 0777) + "/tavrine";
    const std::string home = m.folder("home", 0777);
    EXPECT_EQ(filesAsUser(exe, {{"HOME", home}}), exe + ".ini|" + exe); // not installed yet
    std::filesystem::create_directories(prefix + "/share/applications");
    test::writeFile(prefix + "/share/applications/tavrine.desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(isInstalledCopy(exe));
    EXPECT_EQ(filesAsUser(exe, {{"HOME", home}}),
              home + "/.config/tavrine/tavrine.ini|" + home + "/.local/state/tavrine/tavrine");
    // A portable copy in a folder of another name keeps its place whatever lies beside it.
    EXPECT_FALSE(isInstalledCopy(m.folder("prefix/tools", 0777) + "/tavrine"));
}

// A folder that does not exist refuses everyone, root included.
TEST(ProgramFolders, AMissingProgramFolderSendsEvenRootToTheXdgFolders) {
    Machine m;
    const std::string exe = m.dir.file("gone/tavrine");
    const std::string home = m.folder("home", 0777);
    EXPECT_EQ(filesAsUser(exe, {{"HOME", home}}),
              home + "/.config/tavrine/tavrine.ini|" + home + "/.local/state/tavrine/tavrine");
    EXPECT_FALSE(userMayCreateFilesIn(m.dir.file("gone")));
}

} // namespace
} // namespace tavrine
