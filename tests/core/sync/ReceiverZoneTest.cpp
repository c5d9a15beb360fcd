// A receiver that tells Japan time to a PC that keeps another zone: read through UTC with the
// zone set, a hint without it; and the hardware clock that follows a set.
#include "tests/support/SyncRig.h"

#include "tests/support/InTimeZone.h"
#include "tests/support/VirtualRun.h"
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace tavrine {
namespace {

using test::InTimeZone;

using test::SyncRig;
using test::SyncRigOptions;
using ::testing::MatchesRegex;

// Counts the copies asked of it and answers each with `failure`. An empty text stands for success,
// as the first test shows by logging no warning; a filled one is the reason the run quotes in its
// log.
class RecordingHardwareClock final : public HardwareClock {
public:
    std::string copySystemTime() override {
        ++copies;
        return failure;
    }
    int copies = 0;
    std::string failure;
};

SyncRigOptions japanTimeReceiver() {
    SyncRigOptions o;
    o.receiver.utcOffsetSeconds = 9 * 3600;
    return o;
}

TEST(ReceiverZone, JapanTimeIsReadThroughUtcOnAPcInAnotherZone) {
    for (const char* pcZone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Tokyo"}) {
        SCOPED_TRACE(pcZone);
        InTimeZone zone(pcZone);
        SyncRig rig(japanTimeReceiver());
        RecordingHardwareClock rtc;
        rig.state.hardwareClock = &rtc;
        rig.host.zone = "Asia/Tokyo";
        // The limit is in minutes. Japan time taken as the PC's own would be 9 hours (540 minutes)
        // off on the UTC machine and refused, so Adjusted shows that the zone was applied.
        rig.host.limit = 60;
        rig.clock.setWallOffsetSeconds(-20);
        const RunReport report = rig.sync.TimeGetSet();
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << report.statusText;
        EXPECT_NEAR(*report.adjustmentSeconds, 20.0, 0.1);
        // Both times must lie on one scale: only the 20 s set above may remain, with no hours left
        // over from the zones. The result is second minus first, so a PC that is behind gives a
        // positive number.
        EXPECT_NEAR(secondsBetween(*report.pcTime, *report.radioTime), 20.0, 0.1);
        EXPECT_EQ(rtc.copies, 1);
        EXPECT_THAT(rig.logLines(),
                    ::testing::ElementsAre(MatchesRegex(R"(\[T\] \[AdjustTime\] \(.*s\) .*)")));
    }
}

TEST(ReceiverZone, LocalZoneWithAWholeHoursDifferenceSaysWhatIsLikelyWrong) {
    InTimeZone zone("UTC");
    // With no zone set on the host, the receiver's time is read as the PC's own: 540 minutes
    // ahead, over the limit of 60, so nothing is set.
    SyncRig rig(japanTimeReceiver());
    rig.host.limit = 60;
    const RunReport report = rig.sync.TimeGetSet();
    EXPECT_EQ(report.outcome, RunOutcome::LimitReached);
    EXPECT_TRUE(rig.clock.sets().empty());
    const std::string hint =
        "the receiver is 9 hours ahead of this PC: it seems to tell Japan time while this PC "
        "keeps another time zone; set TimeZone=Asia/Tokyo in the [Receiver] section of the "
        "settings file";
    // The report carries the bare hint; the log gives it a [Hint] line of its own after the
    // refusal.
    EXPECT_EQ(report.hint, hint);
    EXPECT_THAT(rig.logLines(),
                ::testing::ElementsAre(MatchesRegex(R"(\[T\] \[Don't Adjust\] RadioClock Time:.*)"),
                                       "[T] [Hint] " + hint));
    EXPECT_THAT(rig.host.statuses.back(),
                MatchesRegex(R"(Don't Adjust \[.*\] 9時間のずれ: 時刻帯の設定は \[Receiver\] )"
                             R"(TimeZone=Asia/Tokyo)"));
}

TEST(ReceiverZone, UnknownZoneEndsTheRunAndSaysSo) {
    SyncRig rig;
    rig.host.zone = "Asia/Nowhere";
    const RunReport report = rig.sync.TimeGetSet();
    EXPECT_EQ(report.outcome, RunOutcome::ReceiverFault);
    EXPECT_EQ(rig.logLines(),
              (std::vector<std::string>{"[T] [Error] Unknown TimeZone:Asia/Nowhere"}));
    EXPECT_EQ(rig.host.statuses.back(), "[Error]受信機の時刻帯が不明です。(Asia/Nowhere)");
    EXPECT_TRUE(rig.clock.sets().empty());
    EXPECT_FALSE(rig.state.RS232.Opened());
}

TEST(ReceiverZone, HardwareClockFailureIsAWarningNotAFailure) {
    test::VirtualRun run({.pcOffset = 0});
    RecordingHardwareClock rtc;
    rtc.failure = "Input/output error";
    run.state.hardwareClock = &rtc;
    const RunReport report = run.sync.TimeGetSet();
    // The copy follows the set, so its failure leaves the outcome at Adjusted and the warning
    // comes after the adjustment line.
    EXPECT_EQ(report.outcome, RunOutcome::Adjusted);
    EXPECT_EQ(run.logLines(),
              (std::vector<std::string>{
                  "[T] [AdjustTime] (0s) JJY adjusted",
                  "[T] [Warning] ハードウェア時計を設定できません。(Input/output error)"}));
}

} // namespace
} // namespace tavrine
