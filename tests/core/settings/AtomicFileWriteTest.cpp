// Settings writes replace the file whole: a reader or a crash never meets half a file.
#include "core/settings/AtomicFileWrite.h"
#include "core/settings/TIniFile.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace tavrine {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(IniFileAtomicWrite, KeepsPermissionsAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    test::writeFile(path, "[Tavrine]\r\nInterval=5\r\n");
    ::chmod(path.c_str(), 0640);
    TIniFile(path).WriteInteger("Tavrine", "Interval", 20);
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"clock.ini"});
}

TEST(IniFileAtomicWrite, NewFileFollowsTheUmask) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    mode_t old = ::umask(027);
    TIniFile(path).WriteInteger("Tavrine", "Interval", 10);
    ::umask(old);
    EXPECT_EQ(modeOf(path), 0640u);
}

// Replaced, not rewritten: whoever had the old file open still reads all of it.
TEST(IniFileAtomicWrite, AReaderOfTheOldFileSeesItWhole) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    const std::string old = "[Tavrine]\r\nCOM=" + std::string(5000, 'x') + "\r\n";
    test::writeFile(path, old);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TIniFile(path).WriteString("Tavrine", "COM", "COM3");
    std::string seen(old.size() + 10, '\0');
    ssize_t n = ::pread(fd, seen.data(), seen.size(), 0);
    ::close(fd);
    seen.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(seen, old);
    EXPECT_EQ(test::readFile(path), "[Tavrine]\r\nCOM=COM3\r\n");
}

TEST(IniFileAtomicWrite, ASymbolicLinkStaysALink) {
    test::TempDir dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("clock.ini");
    test::writeFile(real, "[Tavrine]\r\nRun=0\r\n");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    TIniFile(link).WriteBool("Tavrine", "Run", true);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::readFile(real), "[Tavrine]\r\nRun=1\r\n");
}

TEST(IniFileAtomicWrite, RefusalLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    test::writeFile(path, "x");
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(replaceFileContent(path, "y").empty());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"clock.ini"});
}

TEST(IniFileAtomicWrite, UpdateFileNeitherFailsNorCreates) {
    test::TempDir dir;
    TIniFile ini(dir.file("clock.ini"));
    EXPECT_FALSE(test::fileExists(ini.FileName())) << "constructing must not create the file";
    ini.UpdateFile();
    EXPECT_FALSE(test::fileExists(ini.FileName()));
    ini.WriteInteger("Tavrine", "Interval", 10);
    ini.UpdateFile();
    EXPECT_EQ(test::readFile(ini.FileName()), "[Tavrine]\r\nInterval=10\r\n");
}

} // namespace
} // namespace tavrine
