// The real service sets the battery-backed clock after it sets the system clock, as the window
// and the command do, so that a reboot does not bring the old error back.
#include "service/ServiceRunner.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavrine::test {
namespace {

class RecordingHardwareClock final : public HardwareClock {
public:
    std::string copySystemTime() override {
        ++copies;
        return {};
    }
    int copies = 0;
};

TEST(ServiceHardwareClock, IsSetAfterTheSystemClock) {
    sim::ReceiverBehaviour prompt;
    prompt.timeAtSecondBoundary = false;
    sim::ReceiverSimulator receiver(prompt);
    TempDir dir;
    const std::string config = dir.file("tavrine.ini");
    writeFile(config, "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n[Ports]\r\nCOM3=" +
                          receiver.devicePath() + "\r\n");
    const LoadedServiceSettings loaded = loadServiceSettings(config);
    ASSERT_EQ(loaded.problem, "");
    RecordingHardwareClock rtc;
    const ServicePlaces places{config, dir.file("tavrine"), std::nullopt, &rtc};
    TestClock clock;
    clock.setWallOffsetSeconds(-20);
    std::ostringstream messages;
    ServiceRunner runner(loaded.settings, places, clock, RegionalSettings::japanese(), messages,
                         [] {});
    const ServiceRunner::Result result = runner.run();
    ASSERT_EQ(clock.sets().size(), 1u) << result.command.report.statusText;
    EXPECT_EQ(rtc.copies, 1);
}

} // namespace
} // namespace tavrine::test
