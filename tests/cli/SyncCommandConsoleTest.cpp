// A port that leads to the kernel's console is refused before it is opened, with exit status 3:
// a tree in place of /sys names the simulator's pseudo-terminal as the console, so no real
// console is ever at stake.
#include "tests/cli/CommandRig.h"
#include "tests/support/FakeKernelDevices.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

TEST(SyncCommandConsole, APortThatIsTheConsoleIsRefusedWithExitStatus3) {
    test::CommandRig rig;
    test::FakeKernelDevices kernel;
    kernel.describeConsole(rig.receiver.devicePath(), "ttyS0", true);
    rig.writeSettings({"COM=COM3"});
    const auto result = rig.run({"--query"}, {"TAVRINE_SIM_KERNEL_DEVICES=" + kernel.root()});
    EXPECT_EQ(result.exitStatus, 3) << result.err;
    const std::string why = rig.receiver.devicePath() +
                            ": the kernel's console (ttyS0), never a receiver's port; map the "
                            "port to the receiver's device ([Ports] in the settings file)";
    EXPECT_NE(result.err.find("cannot open the port COM3 (" + why + ")"), std::string::npos)
        << result.err;
    EXPECT_TRUE(rig.receiver.commands().empty()) << "the console was written to";
}

} // namespace
} // namespace tavrine
