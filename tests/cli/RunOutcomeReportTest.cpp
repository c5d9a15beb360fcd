// What the command makes of each run outcome: its exit status, and for a port that failed to
// close, whether the clock had been set before.
#include "cli/ReportText.h"
#include "core/report/ExitStatus.h"
#include "core/report/JsonReport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrine {
namespace {

TEST(RunOutcomeReport, EveryOutcomeHasItsExitStatus) {
    const struct {
        RunOutcome outcome;
        int status;
    } cases[] = {
        {RunOutcome::Adjusted, 0},  {RunOutcome::Answered, 0},      {RunOutcome::LimitReached, 1},
        {RunOutcome::NoAnswer, 2},  {RunOutcome::ReceiverFault, 2}, {RunOutcome::Inconsistent, 2},
        {RunOutcome::Busy, 3},      {RunOutcome::OpenFailed, 3},    {RunOutcome::CloseFailed, 3},
        {RunOutcome::SetFailed, 5},
    };
    for (const auto& c : cases) {
        CommandResult result;
        result.report.outcome = c.outcome;
        SCOPED_TRACE(outcomeName(result));
        EXPECT_EQ(static_cast<int>(exitStatusFor(c.outcome)), c.status);
    }
    EXPECT_EQ(static_cast<int>(ExitConversionError), 4);
    EXPECT_EQ(static_cast<int>(ExitBadUsage), 64);
}

// The close is the run's last step: a clock set before it was set all the same, and the report
// says both, in words and in the JSON object.
TEST(RunOutcomeReport, APortThatDidNotCloseTellsWhetherTheClockWasSet) {
    const RegionalSettings regional = RegionalSettings::japanese();
    for (bool set : {true, false}) {
        SCOPED_TRACE(set ? "set" : "not set");
        CommandResult result;
        result.port = "COM3";
        result.report.outcome = RunOutcome::CloseFailed;
        result.report.statusText = "COM3のクローズに失敗しました。";
        result.report.clockWasSet = set;
        if (set) result.report.adjustmentSeconds = 2.5;
        result.exitStatus = exitStatusFor(result.report.outcome);

        const ReportText text = reportText(result, regional, "tavrine-sync");
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "COM3のクローズに失敗しました。\n" +
                                std::string(set ? "tavrine-sync: the clock was set (2.5s), but the "
                                                  "port COM3 could not be closed\n"
                                                : "tavrine-sync: the port COM3 could not be "
                                                  "closed; the clock was left alone\n"));

        const std::string line = jsonReport(result);
        auto json = nlohmann::json::parse(line);
        EXPECT_EQ(json["outcome"], "close-failed");
        EXPECT_EQ(json["exitStatus"], 3);
        EXPECT_EQ(json["clockSet"], set);
        if (set)
            EXPECT_NE(line.find(",\"adjustmentSeconds\":2.500000,"), std::string::npos) << line;
        else
            EXPECT_TRUE(json["adjustmentSeconds"].is_null());
    }
}

} // namespace
} // namespace tavrine
