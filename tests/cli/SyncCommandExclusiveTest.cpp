// A run that finds the receiver's port held by another run reports it at once and leaves the
// holder alone.
#include "core/serial/TRS232.h"
#include "tests/cli/CommandRig.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

TEST(SyncCommandExclusive, APortHeldByAnotherRunIsAnOpenFailure) {
    test::CommandRig rig;
    rig.writeSettings();
    FixedPortMap ports(rig.receiver.devicePath());
    auto opener = makeSystemSerialPortOpener(&ports);
    test::TestClock clock;
    TRS232 holder(*opener, clock);
    holder.Setup("COM3", 9600);
    ASSERT_TRUE(holder.Open());

    auto held = rig.run({"--query"});
    EXPECT_EQ(held.exitStatus, 3);
    EXPECT_EQ(held.out, "");
    const std::string why = "(" + rig.receiver.devicePath() + ": held by another program)";
    EXPECT_EQ(held.err.rfind("COM3のオープンに失敗しました。" + why + "\n", 0), 0u) << held.err;
    EXPECT_EQ(rig.logLines(),
              (std::vector<std::string>{"[T] [Error] COM3のオープンに失敗しました。" + why}));
    EXPECT_TRUE(rig.receiver.commands().empty());
    EXPECT_TRUE(holder.Opened());

    // Released, the same port serves the next run.
    ASSERT_TRUE(holder.Close());
    auto free = rig.run({"--query"});
    EXPECT_EQ(free.exitStatus, 0) << free.err;
}

} // namespace
} // namespace tavrine
