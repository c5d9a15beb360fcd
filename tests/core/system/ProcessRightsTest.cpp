// What a copy with more rights than its user may trust: a file only root may change, and an
// environment without the variables that would decide the time or load code.
#include "core/system/ProcessRights.h"
#include "core/settings/SystemSettings.h"
#include "core/system/TrustedEnvironment.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

// Being root is not in itself having more rights than the user: the suite also runs as root, and
// the answer must still be false there.
TEST(ProcessRights, TheTestsThemselvesRunWithTheirUsersRights) {
    EXPECT_FALSE(runsWithMoreRightsThanItsUser());
}

TEST(ProcessRights, OnlyRootMayChangeWhatRootOwnsAndNobodyElseMayWrite) {
    // An empty answer means that only root can change the path; otherwise the text begins with the
    // path that is at fault.
    EXPECT_EQ(whyNotOnlyRootMayChange("/etc/passwd"), "");
    // Two levels are missing here, the folder and the file in it, so the answer rests on /etc,
    // where only root can create the first of them.
    EXPECT_EQ(whyNotOnlyRootMayChange("/etc/tavrine-no-such-folder/tavrine.ini"), "")
        << "only root can make what is missing there";
    EXPECT_EQ(whyNotOnlyRootMayChange("etc/tavrine.ini"), "etc/tavrine.ini: not an absolute path");
    // The sticky bit of /tmp keeps users from removing each other's entries, but it does not stop
    // anyone from creating a name that is still free.
    EXPECT_EQ(whyNotOnlyRootMayChange("/tmp/tavrine-no-such-file.ini"),
              "/tmp/tavrine-no-such-file.ini: missing, and others may make it");

    test::TempDir dir; // the test runner's, in the sticky /tmp
    const bool root = ::geteuid() == 0;
    const std::string file = dir.file("tavrine.ini");
    test::writeFile(file, "[Ports]\r\n");
    ::chmod(file.c_str(), 0644);
    // File and folder both belong to the runner here, yet the folder is the one named: the path is
    // judged from the top down.
    if (!root) {
        EXPECT_EQ(whyNotOnlyRootMayChange(file),
                  dir.path() + ": belongs to user " + std::to_string(::getuid()) + ", not root");
        GTEST_SKIP() << "the cases of root's own files need root";
    }
    // The file passes although /tmp above it is writable by everyone: in a sticky folder, others
    // cannot rename or replace what root owns.
    EXPECT_EQ(whyNotOnlyRootMayChange(file), "");
    // Mode 0777 without the sticky bit, unlike /tmp, so the folder itself is refused before the
    // missing file in it matters.
    const std::string open = dir.file("open");
    ::mkdir(open.c_str(), 0755);
    ::chmod(open.c_str(), 0777);
    const std::string others = dir.file("others.ini");
    test::writeFile(others, "");
    ::chown(others.c_str(), 65534, 65534);
    // Root owns this one, which leaves the group's write bit in 0664 as the only ground for
    // refusal.
    const std::string groupWritable = dir.file("group.ini");
    test::writeFile(groupWritable, "");
    ::chmod(groupWritable.c_str(), 0664);
    // The link is root's and lies in root's folder; the refusal names its target, so links are
    // followed and what they lead to is judged.
    const std::string linkToOthers = dir.file("link.ini");
    ::symlink(others.c_str(), linkToOthers.c_str());
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {open + "/tavrine.ini", open + ": group or others may write it"},
        {others, others + ": belongs to user 65534, not root"},
        {groupWritable, groupWritable + ": group or others may write it"},
        {linkToOthers, others + ": belongs to user 65534, not root"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(whyNotOnlyRootMayChange(c.path), c.why) << c.path;
}

// The production case: an ordinary user runs the copy; the administrator's file is root's.
TEST(ProcessRights, TheAdministratorsPortsReachAnOrdinaryUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the administrator's file";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string file = dir.file("tavrine.ini");
    test::writeFile(file, "[Ports]\r\nCOM3=/dev/ttyUSB0\r\n");
    ::chmod(file.c_str(), 0644);
    // The map is built inside the child, so the file is opened and judged with an ordinary user's
    // rights. The output joins the refusal, COM3 and COM4 with bars: no refusal, the device, and
    // nothing for a port the file does not name.
    auto child = test::runAsNobody([&] {
        SystemPortMap map(file);
        return map.refusal() + "|" + map.devicePathFor("COM3") + "|" + map.devicePathFor("COM4");
    });
    ASSERT_EQ(child.exitCode, 0) << "the child could not drop root";
    EXPECT_EQ(child.output, "|/dev/ttyUSB0|");

    // Once the user could change it, it leads nowhere.
    ::chmod(file.c_str(), 0666);
    // Root can still read the file, so this refusal comes from its mode 0666. COM3 is still listed
    // in it, but a refused map gives no device.
    SystemPortMap map(file);
    EXPECT_NE(map.refusal(), "");
    EXPECT_EQ(map.devicePathFor("COM3"), "");
}

TEST(ProcessRights, TheTrustedEnvironmentKeepsTheDesktopAndDropsWhatDecidesOrLoads) {
    // HOMEX shows that a name must match whole and not just begin like HOME, and
    // XDG_CURRENT_DESKTOP that XDG_RUNTIME_DIR does not admit its whole family. An entry without
    // an equals sign is dropped too.
    const std::vector<std::string> all{"HOME=/home/u",
                                       "DISPLAY=:0",
                                       "LANG=ja_JP.UTF-8",
                                       "LC_TIME=C",
                                       "XDG_RUNTIME_DIR=/run/user/1000",
                                       "SESSION_MANAGER=local/host:@/tmp/.ICE-unix/1",
                                       "PATH=/usr/bin",
                                       "TZ=Pacific/Kiritimati",
                                       "TZDIR=/home/u/zones",
                                       "QT_PLUGIN_PATH=/home/u/p",
                                       "QT_QPA_PLATFORM_PLUGIN_PATH=/home/u/q",
                                       "GTK_MODULES=evil",
                                       "LD_PRELOAD=/home/u/x.so",
                                       "XDG_CURRENT_DESKTOP=GNOME",
                                       "HOMEX=1",
                                       "NOEQUALS"};
    // Comparing whole vectors also fixes the order: the seven entries kept stay in the order in
    // which they came.
    EXPECT_EQ(trustedEnvironment(all),
              (std::vector<std::string>{"HOME=/home/u", "DISPLAY=:0", "LANG=ja_JP.UTF-8",
                                        "LC_TIME=C", "XDG_RUNTIME_DIR=/run/user/1000",
                                        "SESSION_MANAGER=local/host:@/tmp/.ICE-unix/1",
                                        "PATH=/usr/bin"}));
}

} // namespace
} // namespace tavrine
