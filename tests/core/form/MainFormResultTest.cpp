// Every result readable in full: the run's result for the tray icon's tip, and "View LOG" that
// says so, with the log's path, when nothing can show the log.
#include "core/form/RunResultText.h"
#include "tests/core/form/FormRig.h"

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using test::FormRig;

// Only a text that starts with "AdjustTime " and has both a closed (...) and a closed <...> is
// rewritten: a space goes in before the bracket and the angle brackets go. "AdjustTime
// 9:13:46(1s)<x" lacks the closing >, so it stays whole, and an empty <> leaves a space at the
// end.
TEST(RunResultText, AnAdjustmentReadsAsASentenceAndOtherResultsStayAsTheyAre) {
    const std::pair<const char*, const char*> cases[] = {
        {"AdjustTime 9:13:46(42.4994s)<JJY adjusted>",
         "AdjustTime 9:13:46 (42.4994s) JJY adjusted"},
        {"AdjustTime 午後 9:13:46(-0,25s)<adjusted>", "AdjustTime 午後 9:13:46 (-0,25s) adjusted"},
        {"AdjustTime 9:13:46(0s)<>", "AdjustTime 9:13:46 (0s) "},
        {"[Error]電波時計と通信できません。", "[Error]電波時計と通信できません。"},
        {"Don't Adjust [2026/12/15 11:13:47]", "Don't Adjust [2026/12/15 11:13:47]"},
        {"COM3のオープンに失敗しました。(/dev/ttyUSB0: Permission denied)",
         "COM3のオープンに失敗しました。(/dev/ttyUSB0: Permission denied)"},
        {"AdjustTime (broken", "AdjustTime (broken"},
        {"AdjustTime 9:13:46(1s)<x", "AdjustTime 9:13:46(1s)<x"},
        {"", ""},
    };
    for (const auto& [status, readable] : cases)
        EXPECT_EQ(readableRunResult(status), readable) << status;
    // With no result yet the tip is the name alone, without a line break after it.
    EXPECT_EQ(trayTipText(""), "Tavrine");
    EXPECT_EQ(trayTipText("AdjustTime 9:13:46(42.4994s)<JJY adjusted>"),
              "Tavrine\nAdjustTime 9:13:46 (42.4994s) JJY adjusted");
}

TEST(MainFormResult, EveryRunHandsItsResultToTheViewButOtherStatusTextsDoNot) {
    FormRig rig;
    rig.form.FormCreate();
    // About writes a status text too, which shows that the view gets its run results from the runs
    // and not from changes of the status line.
    rig.form.About1Click();
    EXPECT_TRUE(rig.view.runResults.empty());
    rig.form.BTimeSetClick();
    ASSERT_EQ(rig.view.runResults.size(), 1u);
    EXPECT_EQ(rig.view.runResults.back(), rig.view.status());
    // rfind with position 0 looks only at the very start, so this checks the prefix.
    EXPECT_EQ(rig.view.runResults.back().rfind("AdjustTime ", 0), 0u) << rig.view.status();
}

// An empty openFailure means that the viewer started. A viewer can still fail after that, so the
// status is checked twice, once after the click and once after the late report.
struct ViewLogCase {
    const char* openFailure;  // what starting the viewer answers
    const char* failsLater;   // what a started viewer reports afterwards ("" for nothing)
    const char* statusAtOnce; // "<path>" stands for the log's path
    const char* statusAfter;
};

TEST(MainFormResult, ViewLogClaimsTheLogShownOnlyWhenAViewerStartedAndNamesThePathOtherwise) {
    const ViewLogCase cases[] = {
        {"", "", "ログを表示しました", "ログを表示しました"},
        {"xdg-open is not installed", "",
         "ログを表示できません。(<path>: xdg-open is not installed)",
         "ログを表示できません。(<path>: xdg-open is not installed)"},
        {"", "xdg-open failed (exit status 3)", "ログを表示しました",
         "ログを表示できません。(<path>: xdg-open failed (exit status 3))"},
    };
    for (const ViewLogCase& c : cases) {
        // Each case has its own rig, so neither a status nor an opened file carries over from the
        // case before.
        FormRig rig({.portsLeadNowhere = true});
        rig.form.FormCreate();
        const std::string path = rig.state.Log.LogFileName;
        // The log's path is known only once the rig exists, so the table holds a mark of 6
        // characters that is replaced here. Texts without the mark come back unchanged.
        auto expand = [&](std::string text) {
            if (auto at = text.find("<path>"); at != std::string::npos) text.replace(at, 6, path);
            return text;
        };
        rig.view.openFailure = c.openFailure;
        rig.form.ViewLOGFILE1Click();
        // The view notes the attempt even when the viewer cannot start, so the path is expected in
        // all the cases.
        EXPECT_EQ(rig.view.openedFiles, std::vector<std::string>{path});
        EXPECT_EQ(rig.view.status(), expand(c.statusAtOnce)) << c.openFailure;
        if (*c.failsLater) {
            // The click must have left a callback with the view, and it is checked before it is
            // called.
            ASSERT_TRUE(rig.view.viewerFailedLater);
            // The report comes when the click handler has long returned, and it must replace the
            // claim that the log is shown.
            rig.view.viewerFailedLater(c.failsLater);
        }
        EXPECT_EQ(rig.view.status(), expand(c.statusAfter)) << c.failsLater;
    }
}

// Start-up stopped by a refused settings write names no log: nothing is opened.
TEST(MainFormResult, ViewLogWithoutALogNameOpensNothingAndSaysWhy) {
    FormRig rig({.settingsInMissingFolder = true});
    rig.form.FormCreate();
    // The rest of the test means something only if start-up really stopped before it named the
    // log.
    ASSERT_TRUE(rig.state.Log.LogFileName.empty());
    rig.form.ViewLOGFILE1Click();
    EXPECT_TRUE(rig.view.openedFiles.empty());
    // There is no path to show here, so the brackets hold only the reason.
    EXPECT_EQ(rig.view.status(), "ログを表示できません。(start-up did not name the log)");
}

} // namespace
} // namespace tavrine
