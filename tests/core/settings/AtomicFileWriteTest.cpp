// Settings writes replace the file whole: a reader or a crash never meets half a file.
#include "core/settings/AtomicFileWrite.h"
#include "core/settings/TIniFile.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

// A link to a file that is not there yet (a settings file kept among one's dotfiles, say)
// gets its file where it points and stays a link; one into a missing folder is refused.
TEST(IniFileAtomicWrite, ALinkToNoFileYetStaysALink) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("store").c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link name, where it points
        const char* file; // the file the write makes; nullptr: refused
    } cases[] = {
        {"absolute", {{"a.ini", dir.file("store/a-real.ini")}}, "store/a-real.ini"},
        {"relative, through a second link",
         {{"b.ini", "b-next.ini"}, {"b-next.ini", "store/b-real.ini"}},
         "store/b-real.ini"},
        {"into a missing folder", {{"c.ini", dir.file("gone/c-real.ini")}}, nullptr},
    };
    for (const auto& c : cases) {
        for (const auto& [link, to] : c.links)
            ASSERT_EQ(::symlink(to.c_str(), dir.file(link).c_str()), 0) << c.name;
        const std::string path = dir.file(c.links.front().first);
        std::string outcome = "written";
        try {
            TIniFile(path).WriteInteger("Tavrine", "Interval", 20);
        } catch (const EIniFileException& e) {
            outcome = e.what();
        }
        for (const auto& [link, to] : c.links)
            EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link))) << c.name;
        if (c.file) {
            EXPECT_EQ(outcome, "written") << c.name;
            EXPECT_EQ(test::readFile(dir.file(c.file)), "[Tavrine]\r\nInterval=20\r\n") << c.name;
        } else {
            EXPECT_EQ(outcome, path + " に書き込めません") << c.name;
        }
    }
}

std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names = namesIn(folder);
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [](const std::string& n) { return n.find(".tmp-") == std::string::npos; }),
        names.end());
    return names;
}

// Writers killed while writing (here by a file size limit, whose signal kills by default)
// leave their temporary files; the next write removes them.
TEST(IniFileAtomicWrite, TemporaryFilesOfKilledWritersGoAtTheNextWrite) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    test::writeFile(path, "[Tavrine]\r\nInterval=5\r\n");
    constexpr int Writers = 20;
    for (int i = 0; i < Writers; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            replaceFileContent(path, std::string(8192, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "writer " << i;
    }
    const std::size_t left = temporaryFilesIn(dir.path()).size();
    std::printf("temporary files left by %d killed writers: %zu\n", Writers, left);
    EXPECT_GE(left, 1u) << "no writer was killed in the middle: the test proves nothing";

    TIniFile(path).WriteInteger("Tavrine", "Interval", 20);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"clock.ini"});
    EXPECT_EQ(test::readFile(path), "[Tavrine]\r\nInterval=20\r\n");
}

// A temporary file whose writer still holds it, and files that only look alike, stay.
TEST(IniFileAtomicWrite, TheCleanUpLeavesLiveWritersAndOtherFilesAlone) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    test::writeFile(path, "[Tavrine]\r\n");
    const std::vector<std::string> kept{".clock.ini.tmp-0000beef", ".clock.ini.tmp-orphan",
                                        ".other.ini.tmp-0badf00d", ".clock.ini.tmp-0123456789",
                                        ".clock.ini.tmp-fifo0000"};
    for (const auto& name : kept)
        test::writeFile(dir.file(name), "x");
    int live = ::open(dir.file(kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    ASSERT_EQ(::unlink(dir.file(kept[4]).c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file(kept[4]).c_str(), 0600), 0);

    TIniFile(path).WriteInteger("Tavrine", "Interval", 20);
    ::close(live);
    std::vector<std::string> expected = kept;
    expected.push_back("clock.ini");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names = namesIn(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

// Two programs writing one file at once: neither's clean-up may take the other's file.
TEST(IniFileAtomicWrite, TwoWritersAtOnceBothSucceed) {
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    pid_t writers[2];
    for (pid_t& pid : writers) {
        pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < 300; ++i)
                if (!replaceFileContent(path, "[Tavrine]\r\nInterval=" + std::to_string(i) + "\r\n")
                         .empty())
                    ::_exit(1);
            ::_exit(0);
        }
    }
    for (pid_t pid : writers) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"clock.ini"});
}

TEST(IniFileAtomicWrite, RootKeepsTheFilesOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    test::TempDir dir;
    const std::string path = dir.file("clock.ini");
    test::writeFile(path, "[Tavrine]\r\nInterval=5\r\n");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    TIniFile(path).WriteInteger("Tavrine", "Interval", 20);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(test::readFile(path), "[Tavrine]\r\nInterval=20\r\n");
}

// In a folder that allows no new file the file is rewritten where it stands. A write the
// system stops half-way (a full disk, a quota; here a file size limit, which holds for root
// too) must leave every old byte as it was, and say why.
TEST(IniFileAtomicWrite, AnInPlaceWriteCutShortKeepsTheOldContent) {
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("fixed");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Root's folder refuses the unprivileged child; an ordinary user's own folder needs its
    // write bit taken away.
    ::chmod(folder.c_str(), ::geteuid() == 0 ? 0755 : 0555);
    constexpr rlim_t Limit = 100;
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        const char* outcome;
    } cases[] = {
        {"grows past the limit", std::string(60, 'o'), std::string(150, 'n'),
         "write: File too large"},
        {"already past the limit", std::string(150, 'o'), std::string(120, 'n'),
         "write: File too large"},
        {"fits", std::string(60, 'o'), std::string(90, 'n'), ""},
        {"shrinks", std::string(90, 'o'), std::string(20, 'n'), ""},
    };
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name + ".ini";
        ::chmod(folder.c_str(), 0755);
        test::writeFile(path, c.before);
        ::chmod(path.c_str(), 0666);
        ::chmod(folder.c_str(), ::geteuid() == 0 ? 0755 : 0555);
        auto child = test::runAsNobody([&] {
            ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing
            rlimit limit{Limit, Limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return replaceFileContent(path, c.after);
        });
        ASSERT_EQ(child.exitCode, 0) << "the child could not drop root";
        EXPECT_EQ(child.output, c.outcome) << c.name;
        EXPECT_EQ(test::readFile(path), *c.outcome ? c.before : c.after) << c.name;
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(temporaryFilesIn(folder).empty());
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
