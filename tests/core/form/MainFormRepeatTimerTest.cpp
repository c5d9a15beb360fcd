// The repeat timer Timer1: the original timer's rules on a one-shot timer, for any interval.
#include "core/form/RepeatTimer.h"
#include "tests/core/form/FormRig.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using test::FakeOneShotTimer;
using namespace std::chrono_literals;

// Members are initialised in the order they are declared, so oneShot and fired must stay above
// timer, which is built from the first and counts its firings in the second.
struct TimerRig {
    FakeOneShotTimer oneShot;
    int fired = 0;
    RepeatTimer timer{oneShot, [this] { ++fired; }};
};

TEST(MainFormRepeatTimer, ZeroStopsANewIntervalRestartsTheSameChangesNothing) {
    TimerRig rig;
    rig.timer.setInterval(5000);
    EXPECT_FALSE(rig.oneShot.armed) << "disabled";
    rig.timer.setEnabled(true);
    EXPECT_EQ(rig.oneShot.armed, 5000ms);

    // Clearing the fake by hand stands for a countdown that ran out, so the 5000 ms found below
    // can only come from a new start.
    rig.oneShot.armed.reset();
    rig.timer.expired();
    EXPECT_EQ(rig.fired, 1);
    EXPECT_EQ(rig.oneShot.armed, 5000ms);

    // The armed value would look the same after a needless restart, so the starts are counted
    // instead. A restart here would push the next firing back each time the same setting was
    // applied.
    const auto starts = rig.oneShot.starts.size();
    rig.timer.setInterval(5000);
    rig.timer.setEnabled(true);
    EXPECT_EQ(rig.oneShot.starts.size(), starts);

    rig.timer.setInterval(0);
    EXPECT_FALSE(rig.oneShot.armed);
    rig.timer.expired(); // a countdown that ran out as it was stopped
    EXPECT_EQ(rig.fired, 1);

    // No second setEnabled is needed: an interval of 0 stops the countdown but leaves the timer
    // enabled.
    rig.timer.setInterval(7000);
    EXPECT_EQ(rig.oneShot.armed, 7000ms);
    rig.timer.setEnabled(false);
    EXPECT_FALSE(rig.oneShot.armed);
}

TEST(MainFormRepeatTimer, IntervalsBeyondTheToolkitsCountdownAreReachedByRearming) {
    TimerRig rig;
    rig.timer.setInterval(5000000000ull);
    rig.timer.setEnabled(true);
    const auto longest = std::chrono::milliseconds(RepeatTimer::LongestCountdownMs);
    EXPECT_EQ(rig.oneShot.armed, longest);
    rig.timer.expired();
    EXPECT_EQ(rig.oneShot.armed, longest);
    rig.timer.expired();
    // Two full countdowns have passed, so the third covers only what is left of the 5000000000 ms.
    // The callback must wait for that last piece.
    EXPECT_EQ(rig.oneShot.armed, std::chrono::milliseconds(5000000000ll - 2 * longest.count()));
    EXPECT_EQ(rig.fired, 0);
    rig.timer.expired();
    EXPECT_EQ(rig.fired, 1);
    EXPECT_EQ(rig.oneShot.armed, longest) << "the next period starts whole";
}

TEST(MainFormRepeatTimer, TheLargestIntervalOfTheWindowIsKeptWhole) {
    test::FormRig rig({.portsLeadNowhere = true});
    rig.form.FormCreate();
    rig.view.typeInterval("999999999");
    // 999999999 minutes are 59999999940000 ms, which 32 bits would cut short.
    EXPECT_EQ(rig.form.Timer1().interval(), 999999999ull * 60000);
}

} // namespace
} // namespace tavrine
