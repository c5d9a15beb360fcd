// A folder of the user's own in a place every user may write (the demo's under /tmp): made
// private, or refused when someone else could have prepared it.
#include "core/system/PrivateFolder.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(PrivateFolder, IsMadeOrNarrowedToTheUserAlone) {
    test::TempDir dir;
    const mode_t oldMask = ::umask(0);
    const std::string made = dir.file("made");
    EXPECT_EQ(makePrivateFolder(made), "");
    EXPECT_EQ(modeOf(made), 0700u);
    // A folder of this user's from before, that only its owner may write.
    const std::string earlier = dir.file("earlier");
    ASSERT_EQ(::mkdir(earlier.c_str(), 0755), 0);
    ::umask(oldMask);
    EXPECT_EQ(makePrivateFolder(earlier), "");
    EXPECT_EQ(modeOf(earlier), 0700u);
    EXPECT_EQ(makePrivateFolder(dir.file("missing/below")),
              dir.file("missing/below") + ": No such file or directory");
}

TEST(PrivateFolder, WhatSomeoneElseCouldHavePreparedIsRefused) {
    test::TempDir dir;
    const std::string mine = dir.file("mine");
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(mine.c_str(), link.c_str()), 0);
    const std::string open = dir.file("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ::chmod(open.c_str(), 0777);
    const std::string file = dir.file("file");
    test::writeFile(file, "x");
    // Root hands a folder to another user; an ordinary user finds one of root's.
    std::string others = "/tmp";
    if (::geteuid() == 0) {
        others = dir.file("others");
        ASSERT_EQ(::mkdir(others.c_str(), 0700), 0);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    }
    struct Case {
        std::string path;
        std::string refusal;
    } cases[] = {
        {link, link + ": a symbolic link, not a folder of this user's"},
        {open, open + ": other users may write in it"},
        {file, file + ": Not a directory"},
        {others, others + ": belongs to another user"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makePrivateFolder(c.path).substr(0, c.refusal.size()), c.refusal) << c.path;
    EXPECT_EQ(modeOf(open), 0777u) << "a refused folder is left as it was";
}

} // namespace
} // namespace tavrine
