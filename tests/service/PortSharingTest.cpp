// The real service runs only on a port that its user and root alone may open: whoever else may
// open it can type the receiver's replies into it. Judged at the start and at a reload (what
// portSharing says), at every run's open (withOwnPortRule), and through the real program.
#include "service/PortSharing.h"

#include "core/settings/IniPortMap.h"
#include "tests/cli/CommandRig.h"
#include "tests/service/ServiceRig.h"
#include "tests/support/FakeKernelDevices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"
#include "tests/support/WithoutClockRight.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

std::string refusalFor(const std::string& device, const std::string& who) {
    return device + " may be opened by others than the service (" + who +
           "), who can type the receiver's replies into it and so choose the time set; the udev "
           "rule 60-tavrine-receiver.rules gives the port to the service alone (docs/service.md, "
           "\"The receiver's port belongs to the service\", says how to install it), or "
           "[Service] SharedPort=1 in the settings file lets the service run on it all the same";
}

std::string noticeFor(const std::string& device, const std::string& who) {
    return device + " is shared ([Service] SharedPort=1): " + who +
           " may open it, and so type the receiver's replies into it and choose the time set";
}

ServiceSettings settingsFor(const std::string& port, bool shared) {
    ServiceSettings settings;
    settings.port = port;
    settings.sharedPort = shared;
    return settings;
}

bool hasLineWith(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(PortSharing, AtTheStartAPortOthersMayOpenIsRefusedUnlessShared) {
    PtyPair port;
    const std::string& device = port.slavePath();
    FixedPortMap map(device);
    struct Case {
        mode_t mode;
        bool shared;
        std::optional<Names> openTo;
        std::string refusal;
        std::string notice;
    } cases[] = {
        {0600, false, Names{}, "", ""},
        {0600, true, Names{}, "", ""},
        {0606, false, Names{"everyone"}, refusalFor(device, "everyone"), ""},
        {0604, true, Names{"everyone"}, "", noticeFor(device, "everyone")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chmod(device.c_str(), c.mode), 0);
        const PortSharing sharing = portSharing(settingsFor("COM3", c.shared), map);
        EXPECT_EQ(sharing.device, device);
        EXPECT_EQ(sharing.openTo, c.openTo) << std::oct << c.mode << " " << c.shared;
        EXPECT_EQ(sharing.refusal, c.refusal) << std::oct << c.mode << " " << c.shared;
        EXPECT_EQ(sharing.notice, c.notice) << std::oct << c.mode << " " << c.shared;
    }

    // An adapter not plugged in yet is no refusal: the runs' opens judge it when it comes.
    FixedPortMap missing("/dev/ttyUSB-none");
    const PortSharing absent = portSharing(settingsFor("COM3", false), missing);
    EXPECT_EQ(absent.device, "/dev/ttyUSB-none");
    EXPECT_EQ(absent.openTo, std::nullopt);
    EXPECT_EQ(absent.refusal, "");
}

// The device judged is the one the run opens: the port name as the run takes it.
TEST(PortSharing, TheDeviceOfThePortTheRunTakes) {
    PtyPair open;
    PtyPair own;
    ASSERT_EQ(::chmod(open.slavePath().c_str(), 0606), 0);
    ASSERT_EQ(::chmod(own.slavePath().c_str(), 0600), 0);
    TempDir dir;
    writeFile(dir.file("tavrine.ini"),
              "[Ports]\r\nCOM1=" + open.slavePath() + "\r\nCOM3=" + own.slavePath() + "\r\n");
    IniPortMap map(dir.file("tavrine.ini"));
    EXPECT_EQ(portSharing(settingsFor("com3", false), map).refusal, "");
    // A name the run does not know makes it use COM1.
    EXPECT_EQ(portSharing(settingsFor("COM10", false), map).refusal,
              refusalFor(open.slavePath(), "everyone"));
}

// A device that comes back with other rights (re-plugged without the udev rule, say) fails the
// run's open with the same words, and the run says why in its log.
TEST(PortSharing, EachRunsOpenJudgesTheDeviceItFinds) {
    PtyPair port;
    const std::string& device = port.slavePath();
    FakeKernelDevices kernel;
    kernel.describeTerminal(device, true);
    FixedPortMap map(device);
    const auto openerFor = [&](bool shared) {
        const std::optional<PrivilegedSetup> setup =
            withOwnPortRule(PrivilegedSetup{.ports = {.kernelDevices = kernel.root()}},
                            settingsFor("COM3", shared));
        return makePrivilegedSerialPortOpener(&map, setup->ports);
    };
    const auto opened = [](SerialPortOpener& opener) {
        SerialOpenResult result = opener.open("COM3", 9600);
        return result.device ? std::string("opened") : result.failure;
    };
    const auto own = openerFor(false);
    ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
    EXPECT_EQ(opened(*own), "opened");
    ASSERT_EQ(::chmod(device.c_str(), 0606), 0);
    EXPECT_EQ(opened(*own), refusalFor(device, "everyone"));
    EXPECT_EQ(opened(*openerFor(true)), "opened");

    // The simulated service has no real device rules to add to.
    EXPECT_EQ(withOwnPortRule(std::nullopt, settingsFor("COM3", false)), std::nullopt);
}

// The real program, run without the right to set the clock: its runs fail anyway, the
// simulator's pseudo-terminal being no serial hardware.
TEST(PortSharing, TheRealServiceRefusesAtTheStartSharesWhenToldAndKeepsItAtAReload) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the administrator's file";
    ServiceRig rig;
    rig.program = TAVRINED_PATH;
    rig.launcher = withoutClockRight({});
    const std::string device = rig.receiver.devicePath();
    ASSERT_EQ(::chmod(device.c_str(), 0606), 0);
    rig.writeSettings();
    EXPECT_FALSE(rig.start());
    const ChildResult refused = rig.service->wait();
    EXPECT_EQ(refused.exitStatus, 78) << refused.err;
    EXPECT_EQ(refused.err, "tavrined: " + refusalFor(device, "everyone") + "\n");
    EXPECT_FALSE(std::filesystem::exists(rig.socketPath));
    EXPECT_TRUE(rig.receiver.commands().empty());

    rig.writeSettings({"[Tavrine]", "COM=COM3", "NoAdjustTime=7", "[Service]", "SharedPort=1"});
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.request(R"({"request":"status"})")["service"]["portOpenTo"],
              Json::array({"everyone"}));
    const ChildResult told =
        ChildProcess(TAVRINE_SYNC_SIM_PATH, {"--service", "status", "--socket", rig.socketPath}, {},
                     rig.dir.path())
            .wait();
    EXPECT_NE(told.out.find("\nPort:        open to others too (everyone): they can type the "
                            "receiver's replies\n"),
              std::string::npos)
        << told.out;

    // A reload that would refuse the port keeps the settings as they were, and says so.
    rig.writeSettings({"[Tavrine]", "COM=COM3", "NoAdjustTime=5"});
    rig.service->signal(SIGHUP);
    EXPECT_TRUE(rig.awaitNotification("RELOADING=1", 10s));
    EXPECT_TRUE(rig.awaitNotification("READY=1", 10s));
    const Json status = rig.request(R"({"request":"status"})");
    EXPECT_EQ(status["service"]["noAdjustMinutes"], 7);
    EXPECT_EQ(status["service"]["portOpenTo"], Json::array({"everyone"}));

    const ChildResult stopped = rig.stop();
    EXPECT_EQ(stopped.exitStatus, 0);
    EXPECT_NE(stopped.err.find("tavrined: " + noticeFor(device, "everyone") + "\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.err.find("tavrined: settings kept: " + refusalFor(device, "everyone")),
              std::string::npos)
        << stopped.err;
    const std::vector<std::string> log = logLinesIn(rig.logFolder);
    EXPECT_TRUE(hasLineWith(log, "[Service] " + noticeFor(device, "everyone")));
    EXPECT_TRUE(hasLineWith(log, "[Service] Settings kept: " + refusalFor(device, "everyone")));
}

} // namespace
} // namespace tavrine::test
