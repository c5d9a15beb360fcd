// tavrine-sync-sim told to run as a copy with the right to set the clock (as the real command
// runs when the kernel says it has more rights than its user): nothing in the user's settings,
// options or links leads it to a device of the user's choosing, and every refusal shows in the
// log, the status text and exit status 3. Which devices are serial hardware is told by a tree in
// place of /sys, so no real port is ever opened.
#include "tests/cli/CommandRig.h"
#include "tests/support/FakeKernelDevices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace tavrine {
namespace {

using test::CommandRig;

sim::ReceiverBehaviour onBoundary() {
    sim::ReceiverBehaviour b;
    b.timeAtSecondBoundary = true;
    return b;
}

// Ten years, as the attempt that showed the fault set them, and 1000 s: a whole number of days
// would be refused in the first minute after midnight (a date that has not turned explains it
// better), and the test must pass at any hour.
const std::string TenYearsBehind = "TAVRINE_SIM_OFFSET=-315360999.9995";

class PrivilegedCommand : public ::testing::Test {
protected:
    PrivilegedCommand() : rig(onBoundary()) {
        ::chmod(rig.dir.path().c_str(), 0755);
        ::mkdir(systemFolder().c_str(), 0755);
    }
    std::string systemFolder() const { return rig.dir.file("etc"); }
    std::string systemFile() const { return systemFolder() + "/tavrine.ini"; }
    // The administrator's file: [Ports] leads COM3 to `device`.
    void writeSystemFile(const std::string& device, const std::string& more = "") {
        test::writeFile(systemFile(), "[Ports]\r\nCOM3=" + device + "\r\n" + more);
        ::chmod(systemFile().c_str(), 0644);
    }
    std::vector<std::string> privileged(const std::string& pcOffset) const {
        return {"TAVRINE_SIM_PRIVILEGED=" + systemFile(),
                "TAVRINE_SIM_KERNEL_DEVICES=" + kernel.root(), pcOffset};
    }
    static bool root() { return ::geteuid() == 0; }
    // Run by an ordinary user, the test's own files are that user's: the administrator's file is
    // then refused before anything else.
    std::string notRootsAlone() const {
        return systemFile() + " is not root's alone (" + rig.dir.path() + ": belongs to user " +
               std::to_string(::getuid()) +
               ", not root); a copy that may set the clock takes its ports only from a file that "
               "only root may change";
    }
    void expectRefused(const test::ChildResult& result, const std::string& why) const {
        EXPECT_EQ(result.exitStatus, 3) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "COM3のオープンに失敗しました。(" + why +
                                  ")\ntavrine-sync-sim: cannot open the port COM3 (" + why + ")\n");
        EXPECT_EQ(rig.logLines(), std::vector<std::string>{
                                      "[T] [Error] COM3のオープンに失敗しました。(" + why + ")"});
        EXPECT_TRUE(rig.receiver.commands().empty()) << "the receiver was asked";
    }

    CommandRig rig;
    test::FakeKernelDevices kernel;
};

// The user's settings lead COM3 to a simulator the user runs on a pseudo-terminal, with no
// limit: the user's own copy sets whatever that says; a copy that may set the clock does not.
TEST_F(PrivilegedCommand, TheUsersOwnReceiverCannotSetTheClock) {
    CommandRig own(onBoundary());
    own.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    auto adjusted = own.run({}, {TenYearsBehind});
    EXPECT_EQ(adjusted.exitStatus, 0) << adjusted.err;
    EXPECT_TRUE(std::regex_search(adjusted.out, std::regex(R"(\(31536099\d\.\d+s\))")))
        << adjusted.out;

    rig.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    writeSystemFile("/dev/tavrine-test-no-such-device"); // the administrator's COM3
    expectRefused(rig.run({}, privileged(TenYearsBehind)),
                  root() ? "/dev/tavrine-test-no-such-device: No such file or directory"
                         : notRootsAlone());
}

// Even the administrator's file cannot make a pseudo-terminal, a link of the user's or a file
// the receiver.
TEST_F(PrivilegedCommand, OnlySerialHardwareIsOpened) {
    rig.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    const std::string pty = rig.receiver.devicePath();
    const std::string link = rig.dir.file("ttyJJY");
    ASSERT_EQ(::symlink(pty.c_str(), link.c_str()), 0);
    const std::string file = rig.dir.file("replies.txt");
    test::writeFile(file, "JJY adjusted\r\n");
    const std::string notHardware =
        ", not serial hardware; a copy that may set the clock takes the time only from a real "
        "serial port";
    struct Case {
        std::string device;
        std::string why;
    } cases[] = {
        {pty, pty + ": a pseudo-terminal" + notHardware},
        {link, link + ": a symbolic link of this user's; a copy that may set the clock follows "
                      "none"},
        {file, file + ": a regular file" + notHardware},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        for (const auto& name : rig.logFiles())
            std::filesystem::remove(rig.logFolder + "/" + name);
        writeSystemFile(c.device);
        expectRefused(rig.run({}, privileged(TenYearsBehind)), root() ? c.why : notRootsAlone());
    }
}

TEST_F(PrivilegedCommand, AnAdministratorsFileTheUserMayChangeIsRefused) {
    rig.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    writeSystemFile(rig.receiver.devicePath());
    kernel.describeTerminal(rig.receiver.devicePath(), true);
    ::chmod(systemFile().c_str(), 0666);
    const std::string why =
        systemFile() + " is not root's alone (" +
        (root()
             ? systemFile() + ": group or others may write it"
             : rig.dir.path() + ": belongs to user " + std::to_string(::getuid()) + ", not root") +
        "); a copy that may set the clock takes its ports only from a file that only root may "
        "change";
    expectRefused(rig.run({}, privileged(TenYearsBehind)), why);
}

// With serial hardware behind the administrator's COM3 the run works as ever; the receiver's
// time zone is the administrator's too, never the user's.
TEST_F(PrivilegedCommand, SerialHardwareOfTheAdministratorsSetsTheClock) {
    if (!root()) GTEST_SKIP() << "needs root to own the administrator's file";
    kernel.describeTerminal(rig.receiver.devicePath(), true);
    writeSystemFile(rig.receiver.devicePath());
    // Fourteen hours from here, were the user's zone taken.
    rig.writeSettings({"COM=COM3", "NoAdjustTime=0", "[Receiver]", "TimeZone=Pacific/Kiritimati"});
    auto result = rig.run({}, privileged("TAVRINE_SIM_OFFSET=-30"));
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(\((2[89](\.\d+)?|30)s\))")))
        << result.out;

    auto zone = rig.run({"--receiver-zone", "Asia/Tokyo"}, privileged("TAVRINE_SIM_OFFSET=-30"));
    EXPECT_EQ(zone.exitStatus, 64);
    EXPECT_EQ(zone.err.rfind("tavrine-sync-sim: --receiver-zone: this copy may set the clock, so "
                             "the receiver's zone comes only from " +
                                 systemFile() + "\n",
                             0),
              0u)
        << zone.err;
}

} // namespace
} // namespace tavrine
