// The window reads [Receiver] TimeReplies from the user's settings file at every run: the receiver
// sees as many time replies asked before the set.
#include "tests/core/form/FormRig.h"
#include "tests/support/FileOpens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tavrine {
namespace {

long stims(const std::vector<std::string>& commands) {
    return std::count(commands.begin(), commands.end(), "STIM");
}

TEST(MainFormTimeReplies, TheSettingDecidesHowManyTimeRepliesPrecedeTheSet) {
    const std::string base = "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n";
    struct Case {
        const char* receiver; // the [Receiver] lines
        long stims;           // the check's one, then those before the set
    } cases[] = {
        {"", 4},
        // One alone cannot tell how the receiver answers: two at least.
        {"TimeReplies=1\r\n", 3},
        {"TimeReplies=11\r\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receiver);
        test::FormRig rig({.settings = base + "[Receiver]\r\n" + c.receiver});
        rig.leadPortsToReceiver();
        rig.clock.setWallOffsetSeconds(-20);
        rig.form.FormCreate();
        rig.form.BTimeSetClick();
        ASSERT_EQ(rig.clock.sets().size(), 1u) << rig.view.status();
        if (!test::nearLocalMidnight()) {
            EXPECT_EQ(stims(rig.receiver.commands()), c.stims);
        }
    }
}

// One reading of the file gives a run its feed, its count of replies and its zone.
TEST(MainFormTimeReplies, ARunReadsTheSettingsFileOnce) {
    test::FormRig rig({.settings = "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n[Receiver]\r\n"
                                   "TimeReplies=2\r\nTimeZone=local\r\n"});
    rig.leadPortsToReceiver();
    rig.clock.setWallOffsetSeconds(-20);
    rig.form.FormCreate();
    test::FileOpens opens(rig.files.settingsFile); // after the start-up's writes replaced it
    rig.form.BTimeSetClick();
    ASSERT_EQ(rig.clock.sets().size(), 1u) << rig.view.status();
    EXPECT_EQ(opens.count(), 1);
}

// A copy that may set the clock takes the receiver's zone from the administrator's file, but the
// count of replies stays the user's: it decides how long a run looks, not what time is set.
TEST(MainFormTimeReplies, ACopyThatMaySetTheClockKeepsTheUsersCount) {
    test::ProgramRig rig({.settings = "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n[Receiver]\r\n"
                                      "TimeReplies=1\r\n"});
    rig.files.timeSettingsFile = rig.dir.file("system.ini");
    test::writeFile(rig.files.timeSettingsFile,
                    "[Receiver]\r\nTimeZone=local\r\nTimeReplies=5\r\n");
    rig.leadPortsToReceiver();
    test::FakeMainFormView view;
    test::FakeOneShotTimer timer;
    MainForm form(rig.state, view, timer, rig.files, rig.regional);
    view.form = &form;
    form.FormCreate();
    form.BTimeSetClick();
    ASSERT_EQ(rig.clock.sets().size(), 1u) << view.status();
    if (!test::nearLocalMidnight()) {
        EXPECT_EQ(stims(rig.receiver.commands()), 3L);
    }
}

} // namespace
} // namespace tavrine
