// The window reads the receiver's time zone from its settings file at every run.
#include "tests/core/form/FormRig.h"
#include "tests/support/InTimeZone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrine {
namespace {

TEST(MainFormReceiverZone, JapanTimeSetsAPcInAnotherZoneRight) {
    test::InTimeZone zone("Europe/Berlin"); // the receiver tells Japan time: eight hours ahead
    sim::ReceiverBehaviour japan;
    japan.utcOffsetSeconds = 9 * 3600;
    test::FormRig rig({.settings = "[Tavrine]\r\nCOM=COM3\r\n[Receiver]\r\nTimeZone=Asia/Tokyo\r\n",
                       .receiver = japan});
    rig.leadPortsToReceiver();
    rig.clock.setWallOffsetSeconds(-20);
    rig.form.FormCreate();
    rig.form.BTimeSetClick();
    EXPECT_THAT(rig.view.status(),
                ::testing::MatchesRegex(R"(AdjustTime .*\((19\.9|20)[0-9]*s\).*)"));
    ASSERT_EQ(rig.clock.sets().size(), 1u);
}

} // namespace
} // namespace tavrine
