// The error box while online: its own event loop keeps the repeat timer running, and a receiver
// whose replies never convert must not stack a box inside the box at every run.
#include "tests/core/form/FormRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrine {
namespace {

using test::FormRig;
using namespace std::chrono_literals;

long runsStarted(const FormRig& rig) {
    const auto commands = rig.receiver.commands();
    return std::count(commands.begin(), commands.end(), "STUS");
}

TEST(MainFormErrorBox, TimerRunsWhileTheBoxIsOpenAddNoBoxAndTheTimerGoesOn) {
    sim::ReceiverBehaviour receiver;
    receiver.timeAtSecondBoundary = false;
    receiver.dateReply = "2026/13/45 TUE"; // the receiver's form, but no date
    FormRig rig({.portsLeadNowhere = true, .receiver = receiver});
    rig.form.FormCreate();
    rig.form.BOnlineClick(); // the switch's own run fails at the open, without a box
    rig.leadPortsToReceiver();

    for (int i = 0; i < 2; ++i)
        rig.view.postWhileErrorShows([&] { rig.form.timerExpired(); });
    rig.form.timerExpired();
    EXPECT_EQ(runsStarted(rig), 3) << "the timer ran while the box was open";
    EXPECT_EQ(rig.view.errors.size(), 1u);
    EXPECT_EQ(rig.view.mostErrorBoxesOpen, 1);
    EXPECT_TRUE(rig.form.Timer1().enabled());
    EXPECT_EQ(rig.timer.armed, 600000ms);
    EXPECT_FALSE(rig.state.RS232.Opened());

    // Once the box is closed, the next failure has its box again.
    rig.form.timerExpired();
    EXPECT_EQ(rig.view.errors.size(), 2u);
}

} // namespace
} // namespace tavrine
