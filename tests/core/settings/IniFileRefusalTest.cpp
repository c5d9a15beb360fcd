// A write the system refuses raises the settings error; the machine and CI run as root, so each
// refusal here is one that holds for root too or runs in a child without root.
#include "core/settings/TIniFile.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

// What a write does, as a text a child can send back: the error's message or "written".
std::string writeOutcome(const std::string& path) {
    try {
        TIniFile(path).WriteInteger("Tavrine", "Interval", 20);
        return "written";
    } catch (const EIniFileException& e) {
        return e.what();
    }
}

// A folder the child (uid 65534) can enter; TempDir's own folder is private to root.
struct SharedDir {
    test::TempDir dir;
    SharedDir() { ::chmod(dir.path().c_str(), 0755); }
    std::string make(const std::string& name, mode_t mode) const {
        std::string path = dir.file(name);
        ::mkdir(path.c_str(), 0700);
        ::chmod(path.c_str(), mode); // not through mkdir's mode: the umask would cut it
        return path;
    }
};

TEST(IniFileRefusal, MissingFolderRefusesEveryone) {
    test::TempDir dir;
    const std::string path = dir.file("gone/clock.ini");
    EXPECT_EQ(writeOutcome(path), path + " に書き込めません");
    EXPECT_FALSE(test::fileExists(path));
}

// No write permission bit for anyone is the read-only attribute; it refuses root as well.
TEST(IniFileRefusal, ReadOnlyFileRefusesEvenRootAndStaysAsItWas) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    test::writeFile(path, "[Tavrine]\r\nInterval=5\r\n");
    ::chmod(path.c_str(), 0444);
    EXPECT_EQ(writeOutcome(path), path + " に書き込めません");
    EXPECT_EQ(test::readFile(path), "[Tavrine]\r\nInterval=5\r\n");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(IniFileRefusal, ReadOnlyFolderRefusesAUser) {
    SharedDir shared;
    const std::string folder = shared.make("ro", 0555);
    const std::string path = folder + "/clock.ini";
    auto child = test::runAsNobody([&] { return writeOutcome(path); });
    ASSERT_EQ(child.exitCode, 0) << "the child could not drop root";
    EXPECT_EQ(child.output, path + " に書き込めません");
    EXPECT_FALSE(test::fileExists(path));
}

// The folder would allow the rename; the file's own permission still decides.
TEST(IniFileRefusal, FileTheUserMayNotWriteIsRefusedInAWritableFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    SharedDir shared;
    const std::string folder = shared.make("rw", 0777);
    const std::string path = folder + "/clock.ini";
    test::writeFile(path, "[Tavrine]\r\nInterval=5\r\n");
    ::chmod(path.c_str(), 0644); // root's file: others may read, not write
    auto child = test::runAsNobody([&] { return writeOutcome(path); });
    ASSERT_EQ(child.exitCode, 0) << "the child could not drop root";
    EXPECT_EQ(child.output, path + " に書き込めません");
    EXPECT_EQ(test::readFile(path), "[Tavrine]\r\nInterval=5\r\n");
    ::chmod(folder.c_str(), 0700);
}

// A writable file in a folder the user may not change is still written, in place.
TEST(IniFileRefusal, WritableFileInAReadOnlyFolderIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a folder the user may not change";
    SharedDir shared;
    const std::string folder = shared.make("fixed", 0755);
    const std::string path = folder + "/clock.ini";
    test::writeFile(path, "; keep\r\n[Tavrine]\r\nInterval=123456\r\n");
    ::chmod(path.c_str(), 0666);
    auto child = test::runAsNobody([&] { return writeOutcome(path); });
    ASSERT_EQ(child.exitCode, 0) << "the child could not drop root";
    EXPECT_EQ(child.output, "written");
    EXPECT_EQ(test::readFile(path), "; keep\r\n[Tavrine]\r\nInterval=20\r\n");
}

TEST(IniFileRefusal, ReadingNeverFails) {
    test::TempDir dir;
    EXPECT_EQ(TIniFile(dir.file("gone/clock.ini")).ReadInteger("Tavrine", "Interval", 10), 10);
    EXPECT_EQ(TIniFile(dir.path()).ReadString("Tavrine", "COM", "COM1"), "COM1"); // a folder
}

TEST(IniFileRefusal, ErrorNamesTheFullPathAndTheBoxAddsTheStop) {
    EIniFileException e("/opt/tavrine/tavrine.ini", "reason");
    EXPECT_STREQ(e.what(), "/opt/tavrine/tavrine.ini に書き込めません");
}

} // namespace
} // namespace tavrine
