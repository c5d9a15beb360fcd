// A query run's reading as chrony's sample: the offset at the time reply's first byte, and no
// sample where the run has no checked reading or would refuse it.
#include "core/feed/FeedSample.h"
#include "core/system/Clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrine {
namespace {

constexpr std::int64_t FirstByteUnixNs = 1'797'000'123'456'789'000; // December 2026

// The reading's PC time is the fixed instant and its radio time is derived from it, so the offset
// a test expects is the argument itself: positive when the receiver is ahead.
RunReport answered(double receiverAheadSeconds) {
    RunReport report;
    report.outcome = RunOutcome::Answered;
    report.pcTime = fromUnixNs(FirstByteUnixNs);
    report.radioTime = plusSeconds(*report.pcTime, receiverAheadSeconds);
    return report;
}

TEST(FeedSample, TheReadingGivesTheOffsetAtTheFirstByteToTheMicrosecond) {
    // Both signs, a single microsecond and zero; -3599.5 s is still half a second inside the
    // 60-minute limit.
    for (double ahead : {12.345678, -0.000250, 0.000001, -3599.5, 0.0}) {
        const FeedSampleResult result = feedSampleFor(answered(ahead), 60);
        ASSERT_TRUE(result.sample) << ahead << ": " << result.reason;
        EXPECT_NEAR(result.sample->offsetSeconds, ahead, 1e-6) << ahead;
        // Subtracted as integers first: nanoseconds since 1970 are near 1.8e18, beyond the 2^53 up
        // to which a double holds every integer. The 1e3 allows one microsecond.
        EXPECT_NEAR(static_cast<double>(result.sample->pcTimeUnixNs - FirstByteUnixNs), 0.0, 1e3)
            << ahead;
    }
}

TEST(FeedSample, NoSampleWithoutACheckedReading) {
    struct Case {
        RunOutcome outcome;
        std::string fault;
        // A part of the reason's text, not the whole of it.
        std::string reasonHolds;
    };
    // With an empty fault the reason has to come from the outcome itself, or for OpenFailed from
    // openFailure.
    const Case cases[] = {
        {RunOutcome::NoAnswer, "no status reply with the word \"adjusted\"", "\"adjusted\""},
        {RunOutcome::ReceiverFault, "the reply to STIM was cut short", "STIM was cut short"},
        {RunOutcome::Inconsistent, "the time to be set is 1 s off", "1 s off"},
        {RunOutcome::ClockJumped, "the system clock jumped by 3.000 s", "jumped by 3.000 s"},
        {RunOutcome::OpenFailed, "", "(/dev/ttyUSB0: No such file or directory)"},
        {RunOutcome::Busy, "", "held by another run"},
        {RunOutcome::CloseFailed, "", "could not be closed"},
    };
    for (const Case& c : cases) {
        // A faulty run may still carry the first reading it took: it must not be sent.
        RunReport report = answered(0.5);
        report.outcome = c.outcome;
        report.receiverFault = c.fault;
        report.openFailure = "/dev/ttyUSB0: No such file or directory";
        // Limit 0 switches the no-adjust check off, so the outcome alone can cause the refusal.
        const FeedSampleResult result = feedSampleFor(report, 0);
        EXPECT_FALSE(result.sample) << c.reasonHolds;
        EXPECT_NE(result.reason.find(c.reasonHolds), std::string::npos) << result.reason;
    }
}

TEST(FeedSample, TheNoAdjustLimitRefusesAReadingAsARunWould) {
    // 3599.9 s, a tenth of a second short of the limit.
    EXPECT_TRUE(feedSampleFor(answered(59 * 60 + 59.9), 60).sample);
    EXPECT_TRUE(feedSampleFor(answered(-2 * 86400), 0).sample); // 0: no limit
    // Exactly 3600 s is already refused, whichever clock is ahead.
    for (double ahead : {60 * 60.0, -60 * 60.0, 9 * 3600.0}) {
        const FeedSampleResult result = feedSampleFor(answered(ahead), 60);
        EXPECT_FALSE(result.sample) << ahead;
        EXPECT_NE(result.reason.find("no-adjust limit of 60 minutes"), std::string::npos)
            << result.reason;
    }
}

} // namespace
} // namespace tavrine
