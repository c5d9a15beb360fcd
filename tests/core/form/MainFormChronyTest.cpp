// With [Chrony] Socket in the settings, the window's runs hand their readings to chrony instead of
// setting the clock; the setting is read at every run.
#include "tests/core/form/FormRig.h"
#include "tests/support/NtpShmSegment.h"
#include "tools/receiver_sim/ChronySocketListener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

MATCHER_P(Matches, pattern, "") {
    return std::regex_match(arg, std::regex(pattern));
}

std::string settingsFeeding(const std::string& socket, int noAdjust = 60) {
    return "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=" + std::to_string(noAdjust) +
           "\r\n[Chrony]\r\nSocket=" + socket + "\r\n";
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& tag) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.find(tag) != std::string::npos) found.push_back(line);
    return found;
}

TEST(MainFormChrony, RunsFeedChronyAndNeverSetTheClockWhileTheSocketIsSet) {
    test::TempDir chronyDir;
    sim::ChronySocketListener chronyd(chronyDir.file("tavrine.sock"));
    test::FormRig rig({.settings = settingsFeeding(chronyd.path())});
    rig.leadPortsToReceiver();
    rig.clock.setWallOffsetSeconds(-30); // the PC half a minute behind the receiver
    rig.form.FormCreate();

    // The first run of the online switch: its reading waits for the next to agree.
    rig.form.BOnlineClick();
    EXPECT_THAT(rig.view.status(),
                Matches(R"(Chrony \[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\] 確認待ち)"));
    EXPECT_FALSE(chronyd.receive(100ms));
    rig.form.BTimeSetClick();
    rig.form.timerExpired();
    for (int i = 0; i < 2; ++i) {
        const auto sample = chronyd.receive(2000ms);
        ASSERT_TRUE(sample) << i;
        EXPECT_NEAR(sample->offsetSeconds, 30.0, 0.05);
    }
    EXPECT_TRUE(rig.clock.sets().empty());
    EXPECT_THAT(rig.view.status(),
                Matches(R"(Chrony \d{1,2}:\d\d:\d\d\((29\.9|30)[0-9]*s\)<JJY adjusted>)"));
    const auto lines = rig.logLines();
    EXPECT_THAT(linesWith(lines, "[Chrony]"),
                ::testing::ElementsAre(Matches(R"(\[T\] \[Chrony\] Feeding .*tavrine\.sock: )"
                                               R"(offset \+(29\.9|30\.0)\d*s <JJY adjusted>)")));
    EXPECT_TRUE(linesWith(lines, "[AdjustTime]").empty());

    // The setting goes: the next run sets the clock as always.
    test::writeFile(rig.files.settingsFile, "[Tavrine]\r\nCOM=COM3\r\n");
    rig.form.BTimeSetClick();
    EXPECT_EQ(rig.clock.sets().size(), 1u);
    EXPECT_FALSE(chronyd.receive(100ms));
}

// A click on the set-time button while a feeding run waits starts a nested run, which the busy
// check refuses; the run that waits still only feeds chrony, whatever the nested one did.
TEST(MainFormChrony, AClickDuringAFeedingRunNeverTurnsItIntoASet) {
    test::TempDir chronyDir;
    sim::ChronySocketListener chronyd(chronyDir.file("tavrine.sock"));
    test::FormRig rig({.settings = settingsFeeding(chronyd.path())});
    rig.leadPortsToReceiver();
    rig.clock.setWallOffsetSeconds(-30);
    rig.form.FormCreate();
    for (int run = 0; run < 2; ++run) {
        rig.view.post([&] { rig.form.BTimeSetClick(); });
        rig.form.BTimeSetClick();
    }
    EXPECT_TRUE(rig.clock.sets().empty());
    EXPECT_TRUE(chronyd.receive(2000ms));
    const auto lines = rig.logLines();
    EXPECT_TRUE(linesWith(lines, "[AdjustTime]").empty());
    EXPECT_EQ(linesWith(lines, "がオープンされています").size(), 2u);
}

TEST(MainFormChrony, ASocketThatRefusesAndTheLimitShowInTheStatusBar) {
    test::TempDir chronyDir;
    const std::string missing = chronyDir.file("no-chronyd.sock");
    test::FormRig rig({.settings = settingsFeeding(missing)});
    rig.leadPortsToReceiver();
    rig.form.FormCreate();
    rig.form.BTimeSetClick();
    rig.form.BTimeSetClick();
    EXPECT_EQ(rig.view.status(),
              "[Error]chronyに時刻を渡せません。(" + missing + ": No such file or directory)");

    sim::ChronySocketListener chronyd(chronyDir.file("tavrine.sock"));
    test::writeFile(rig.files.settingsFile, settingsFeeding(chronyd.path(), 60));
    rig.clock.setWallOffsetSeconds(-2 * 3600);
    rig.form.BTimeSetClick();
    EXPECT_THAT(rig.view.status(), Matches(R"(Don't Adjust \[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\])"));
    EXPECT_FALSE(chronyd.receive(100ms));
    EXPECT_TRUE(rig.clock.sets().empty());
    EXPECT_THAT(linesWith(rig.logLines(), "[Chrony]"),
                ::testing::ElementsAre(
                    "[T] [Chrony] No sample: " + missing + ": No such file or directory",
                    "[T] [Chrony] No sample: the difference reached the no-adjust limit of 60 "
                    "minutes"));
}

// [Ntp] ShmUnit: the runs write the shared memory instead; a unit mistyped stops the runs with
// the reason rather than letting them set the clock, while the service's own keys do not.
TEST(MainFormChrony, NtpSharedMemoryIsFedAndAMistypedUnitNeverTurnsTheRunsIntoSets) {
    const test::OwnNtpShmUnit own;
    ASSERT_TRUE(own.unit());
    const int unit = *own.unit();
    // The interval is the service's key: the window's timer sets its own, whatever it says.
    test::FormRig rig({.settings = "[Tavrine]\r\nCOM=COM3\r\n[Ntp]\r\nShmUnit=" +
                                   std::to_string(unit) + "\r\nInterval=0\r\n"});
    rig.leadPortsToReceiver();
    rig.clock.setWallOffsetSeconds(-30);
    rig.form.FormCreate();
    rig.form.BTimeSetClick();
    rig.form.BTimeSetClick();
    EXPECT_THAT(rig.view.status(),
                Matches(R"(NTP \d{1,2}:\d\d:\d\d\((29\.9|30)[0-9]*s\)<JJY adjusted>)"));
    const std::optional<test::SegmentView> segment = test::readNtpShm(unit);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->time.valid, 1);
    EXPECT_NEAR(
        static_cast<double>(segment->time.clockTimeStampSec - segment->time.receiveTimeStampSec),
        30.0, 1.0);

    test::writeFile(rig.files.settingsFile, "[Tavrine]\r\nCOM=COM3\r\n[Ntp]\r\nShmUnit=zero\r\n");
    rig.form.BTimeSetClick();
    EXPECT_EQ(rig.view.status(), "[Error][Ntp] ShmUnit 'zero' is not a unit from 0 to 255");
    EXPECT_TRUE(rig.clock.sets().empty());
}

} // namespace
} // namespace tavrine
