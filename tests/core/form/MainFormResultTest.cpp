// Every result readable in full: the run's result for the tray icon's tip, what the narrow status
// bar shows of it, and "View LOG" that says so, with the log's path, when nothing can show the
// log.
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

TEST(RunResultText, TheAdjustmentFigureEndsAfterItsSeconds) {
    const std::pair<const char*, const char*> cases[] = {
        {"AdjustTime 9:13:46(42.4994s)<JJY adjusted>", "AdjustTime 9:13:46(42.4994s)"},
        {"AdjustTime 午後 9:13:46(-0,25s)<adjusted>", "AdjustTime 午後 9:13:46(-0,25s)"},
        {"NTP 9:13:46(-0.0012s)<JJY adjusted>", "NTP 9:13:46(-0.0012s)"},
        {"AdjustTime 9:13:46(1s)<adjusted (2s)<x>", "AdjustTime 9:13:46(1s)"},
        {"AdjustTime 9:13:46(1s)<x", nullptr},
        {"Don't Adjust [2026/12/15 11:13:47]", nullptr},
        {"[Error]電波時計と通信できません。", nullptr},
        {"", nullptr},
    };
    for (const auto& [status, upToFigure] : cases) {
        const std::size_t end = adjustmentFigureEnd(status);
        if (upToFigure == nullptr)
            EXPECT_EQ(end, std::string::npos) << status;
        else
            EXPECT_EQ(std::string(status).substr(0, end), upToFigure) << status;
    }
}

// Text widths as a font of half-square characters gives them: six pixels each at 12 pixels.
int halfSquareWidth(const std::string& text, int pixelSize) {
    int characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return characters * pixelSize / 2;
}

TEST(RunResultText, TheStatusBarKeepsTheFigureWholeInASmallerFontIfNeedBe) {
    const std::string adjusted = "AdjustTime 9:13:46(42.4994s)<JJY adjusted>"; // 42 characters
    const std::string upToFigure = "AdjustTime 9:13:46(42.4994s)…";            // 29
    const std::string error = "[Error]電波時計と通信できません。";
    const struct {
        std::string status;
        int room;
        int pixelSize; // the window's
        std::string shown;
        int shownPixelSize;
    } cases[] = {
        {adjusted, 252, 12, adjusted, 12},
        {adjusted, 251, 12, upToFigure, 12}, // the rest goes before the font shrinks
        {adjusted, 173, 12, upToFigure, 11}, // 174 pixels at 12, 159 at 11
        {adjusted, 231, 11, adjusted, 11},   // the window's own font size counts
        // Too narrow even at the smallest: the words before the figure go, the time last.
        {adjusted, 129, 12, "…9:13:46(42.4994s)…", 9},
        {"AdjustTime 午後 9:13:46(-0,25s)<adjusted>", 100, 12, "…午後 9:13:46(-0,25s)…", 9},
        {adjusted, 60, 12, "…(42.4994s)…", 9},
        {adjusted, 20, 12, "…(42.4994s)…", 9},
        {adjusted, 50, 8, "…(42.4994s)…", 8}, // never larger than the window's font
        {"AdjustTime 9:13:46(1s)<x>", 137, 12, "AdjustTime 9:13:46(1s)<x>", 11}, // whole first
        {"NTP 9:13:46(-0,25s)<JJY adjusted>", 130, 12, "NTP 9:13:46(-0,25s)…", 12},
        {error, 50, 12, error, 12}, // no figure: whole, for the bar to cut
        {"", 50, 12, "", 12},
    };
    for (const auto& c : cases) {
        const StatusBarText fitted =
            fitStatusBarText(c.status, c.room, c.pixelSize, 9, halfSquareWidth);
        EXPECT_EQ(fitted.text, c.shown) << c.status << " in " << c.room;
        EXPECT_EQ(fitted.pixelSize, c.shownPixelSize) << c.status << " in " << c.room;
    }
}

std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char c : text)
        units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
    return units;
}

// Windows' tip holds 127 UTF-16 units: a receiver's long status is cut there, the figure kept.
TEST(RunResultText, ATrayTipTooLongForWindowsCutsTheReceiversStatusWithAnEllipsis) {
    const std::string head = "Tavrine\nAdjustTime 9:13:46 (42.4994s) "; // 38 units
    auto repeated = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const struct {
        std::string receiverStatus;
        std::string tip;
    } cases[] = {
        {repeated("x", 89), head + repeated("x", 89)}, // 127 units: whole
        {repeated("x", 90), head + repeated("x", 88) + "…"},
        {repeated("受", 200), head + repeated("受", 88) + "…"},
        {"x" + repeated("😀", 60), head + "x" + repeated("😀", 43) + "…"}, // no half a character
    };
    for (const auto& c : cases) {
        const std::string tip =
            trayTipText("AdjustTime 9:13:46(42.4994s)<" + c.receiverStatus + ">");
        EXPECT_EQ(tip, c.tip);
        EXPECT_LE(utf16Length(tip), TrayTipRoom);
    }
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
