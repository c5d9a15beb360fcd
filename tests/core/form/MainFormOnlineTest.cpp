// The online switch and the repeat timer of the main window, with runs against the receiver
// simulator; events that arrive while a run waits are dispatched in the middle of it.
#include "tests/core/form/FormRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tavrine {
namespace {

using test::FormRig;
using test::FormRigOptions;
using test::logged;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace std::chrono_literals;

const std::string OpenFailed = "[Error] COM1のオープンに失敗しました。";

TEST(MainFormOnline, SwitchRunsAtOnceThenTheTimerRepeatsUntilOffline) {
    FormRig rig({.portsLeadNowhere = true});
    rig.form.FormCreate();

    rig.form.BOnlineClick();
    EXPECT_TRUE(rig.state.IsOnline);
    EXPECT_EQ(rig.view.onlineCaption, "オフライン");
    EXPECT_THAT(rig.view.statuses, ::testing::Contains("オンライン"));
    EXPECT_THAT(rig.view.status(), StartsWith("COM1のオープンに失敗しました。("));
    EXPECT_TRUE(rig.form.Timer1().enabled());
    EXPECT_EQ(rig.timer.armed, 600000ms);

    rig.form.timerExpired();
    EXPECT_EQ(rig.timer.armed, 600000ms) << "re-armed for the next period";

    rig.form.BOnlineClick();
    EXPECT_FALSE(rig.state.IsOnline);
    EXPECT_EQ(rig.view.onlineCaption, "オンライン");
    EXPECT_EQ(rig.view.status(), "オフライン");
    EXPECT_FALSE(rig.form.Timer1().enabled());
    EXPECT_FALSE(rig.timer.armed);

    EXPECT_THAT(rig.logLines(), ElementsAre(logged("[Start Program] Tavrine Version0.02a"),
                                            logged("ON Line"), StartsWith(logged(OpenFailed)),
                                            StartsWith(logged(OpenFailed)), logged("OFF Line")));
}

TEST(MainFormOnline, ClicksDuringATimerRunMeetTheBusyCheckAndOfflineStopsTheTimer) {
    FormRig rig({.portsLeadNowhere = true});
    rig.form.FormCreate();
    rig.form.BOnlineClick();
    rig.ports.device = rig.receiver.devicePath();
    rig.clock.setWallOffsetSeconds(-30);

    rig.view.post([&] { rig.form.BTimeSetClick(); });
    rig.view.post([&] { rig.form.BOnlineClick(); });
    rig.form.timerExpired();

    // The clicks run in the timer run's first wait; the run's own event comes at its end.
    const auto lines = rig.logLines();
    ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 3, lines.end()),
                ElementsAre(logged("[Error] 既にCOM1がオープンされています"),
                            logged("[Error] 時刻合わせに失敗しました。"), logged("OFF Line"),
                            StartsWith(logged("[AdjustTime] ("))));
    EXPECT_FALSE(rig.state.IsOnline);
    EXPECT_FALSE(rig.form.Timer1().enabled());
    EXPECT_FALSE(rig.timer.armed) << "no timer run follows";
}

// Switching offline while the online switch's own first run waits: when that run ends, the
// rest of the switch must not re-enable the timer behind the offline state.
TEST(MainFormOnline, OfflineDuringTheSwitchsOwnFirstRunStaysOffline) {
    FormRig rig;
    rig.form.FormCreate();
    rig.view.post([&] { rig.form.BOnlineClick(); });
    rig.form.BOnlineClick();

    EXPECT_FALSE(rig.state.IsOnline);
    EXPECT_EQ(rig.view.onlineCaption, "オンライン");
    EXPECT_FALSE(rig.form.Timer1().enabled());
    EXPECT_FALSE(rig.timer.armed);
    const auto& j = rig.view.journal;
    auto online = std::find(j.begin(), j.end(), "status オンライン");
    auto offline = std::find(online, j.end(), "status オフライン");
    EXPECT_NE(offline, j.end());
    // The run then writes its result, as any run does while offline.
    EXPECT_THAT(rig.view.status(), StartsWith("AdjustTime "));
    const auto lines = rig.logLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], logged("ON Line"));
    EXPECT_EQ(lines[2], logged("OFF Line"));
    EXPECT_THAT(lines[3], StartsWith(logged("[AdjustTime] (")));
}

// The error box ends the run, not the switch: the timer still starts, so the program keeps trying.
TEST(MainFormOnline, ConversionErrorInTheFirstRunStillCompletesTheSwitch) {
    sim::ReceiverBehaviour receiver;
    receiver.timeAtSecondBoundary = false;
    receiver.dateReply = "2026/13/45 TUE"; // the receiver's form, but no date
    FormRig rig({.receiver = receiver});
    rig.form.FormCreate();
    rig.form.BOnlineClick();

    ASSERT_EQ(rig.view.errors.size(), 1u);
    EXPECT_THAT(rig.view.errors[0],
                ::testing::MatchesRegex("'2026/13/45 .*' is not a valid date and time\\."));
    EXPECT_TRUE(rig.state.IsOnline);
    EXPECT_EQ(rig.view.onlineCaption, "オフライン");
    EXPECT_TRUE(rig.form.Timer1().enabled());
    EXPECT_EQ(rig.timer.armed, 600000ms);
    EXPECT_FALSE(rig.state.RS232.Opened());
}

} // namespace
} // namespace tavrine
