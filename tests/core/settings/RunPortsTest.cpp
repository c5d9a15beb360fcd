// Where a run's port and receiver zone come from, as the window and the command both take them:
// the user's own copy reads the user's settings file; a copy with more rights than its user
// reads the administrator's file and opens serial hardware only, whatever the user's file says.
#include "core/settings/PrivilegedRun.h"
#include "tests/support/FakeKernelDevices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

std::string settingsLeadingTo(const std::string& device, const std::string& zone) {
    return "[Ports]\r\nCOM3=" + device + "\r\n[Receiver]\r\nTimeZone=" + zone + "\r\n";
}

TEST(RunPorts, TheUsersCopyReadsTheUsersFileAPrivilegedCopyOnlyTheAdministrators) {
    test::TempDir dir;
    test::PtyPair usersDevice;
    const std::string user = dir.file("tavrine.ini");
    test::writeFile(user, settingsLeadingTo(usersDevice.slavePath(), "UTC"));

    const RunPorts own = runPortsFor(user, std::nullopt);
    EXPECT_EQ(own.map->devicePathFor("COM3"), usersDevice.slavePath());
    EXPECT_EQ(receiverZoneIn(own.receiverZoneFile), "UTC");
    EXPECT_NE(own.opener->open("COM3", 9600).device, nullptr);

    const std::string administrators = dir.file("system.ini");
    test::PtyPair administratorsDevice;
    test::writeFile(administrators,
                    settingsLeadingTo(administratorsDevice.slavePath(), "Asia/Tokyo"));
    test::FakeKernelDevices kernel; // describes no device: none is serial hardware
    const PrivilegedSetup setup{administrators, {.kernelDevices = kernel.root()}};
    const RunPorts privileged = runPortsFor(user, setup);
    // Never the user's device; the administrator's only from a file root alone may change (run
    // by an ordinary user, the test's file is that user's and leads nowhere).
    EXPECT_NE(privileged.map->devicePathFor("COM3"), usersDevice.slavePath());
    if (::geteuid() == 0) {
        EXPECT_EQ(privileged.map->devicePathFor("COM3"), administratorsDevice.slavePath());
    }
    EXPECT_EQ(receiverZoneIn(privileged.receiverZoneFile), "Asia/Tokyo");
    // Refused as a pseudo-terminal, or (run by an ordinary user) as a file root does not own.
    const SerialOpenResult opened = privileged.opener->open("COM3", 9600);
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_NE(opened.failure, "");
}

} // namespace
} // namespace tavrine
