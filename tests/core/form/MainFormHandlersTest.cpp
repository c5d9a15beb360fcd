// The handlers of the main window's controls and menu, and shut-down.
#include "tests/core/form/FormRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tavrine {
namespace {

using test::FormRig;
using test::logged;
using namespace std::chrono_literals;

// Started without a settings file; runs fail at the open, so going online is quick.
struct StartedForm : FormRig {
    // FormCreate has already run when a test body starts, so the settings file holds the default
    // Interval=10 and the file texts expected below build on that entry.
    StartedForm() : FormRig({.portsLeadNowhere = true}) { form.FormCreate(); }
};

TEST(MainFormHandlers, TypedZeroStopsTheTimerUntilTheControlIsLeft) {
    StartedForm rig;
    rig.form.BOnlineClick();
    // The default of 10 minutes, 10 × 60000 ms. Going online first matters, as only an enabled
    // timer can show that typing a zero stops it.
    ASSERT_EQ(rig.timer.armed, 600000ms);

    // Typing fires the change handler at once, with no clamping yet: the 0 goes into the file and
    // into the timer, which stops though the form is still online.
    rig.view.typeInterval("0");
    EXPECT_EQ(rig.form.Timer1().interval(), 0u);
    EXPECT_FALSE(rig.timer.armed);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=0\r\n");

    // Leaving the control raises its text from 0 to the minimum of 1. That is a change like any
    // other, so it is saved and, as the timer was stopped but not disabled, it counts down again
    // from 60000 ms.
    rig.view.leaveInterval();
    EXPECT_EQ(rig.view.interval.text, "1");
    EXPECT_EQ(rig.timer.armed, 60000ms);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=1\r\n");
}

TEST(MainFormHandlers, EmptiedSpinEditsReadAsTheirMinimumAndShowItWhenLeft) {
    StartedForm rig;
    rig.view.typeInterval("");
    // The empty text counts as 1 minute as soon as it is typed, though the control shows the 1
    // only once it is left.
    EXPECT_EQ(rig.form.Timer1().interval(), 60000u);
    rig.view.leaveInterval();
    EXPECT_EQ(rig.view.interval.text, "1");

    rig.view.typeNoAdjust("");
    rig.view.leaveNoAdjust();
    EXPECT_EQ(rig.view.noAdjust.text, "0");
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=1\r\nNoAdjustTime=0\r\n");
}

TEST(MainFormHandlers, TypedValuesAreSavedAsTheyReadAndTheLimitIsNeverClamped) {
    StartedForm rig;
    rig.view.typeInterval("1234567890"); // above the maximum until the control is left
    // The product is 74074073400000 ms, far beyond 32 bits, so both the interval and this
    // expectation need 64-bit arithmetic.
    EXPECT_EQ(rig.form.Timer1().interval(), 1234567890ull * 60000);
    rig.view.typeInterval("-"); // a sign alone reads as the minimum
    EXPECT_EQ(rig.form.Timer1().interval(), 60000u);
    rig.view.typeNoAdjust("-7");
    // Leaving corrects the interval to its range but not this limit. An emptied limit reads as 0,
    // yet a typed -7 stays, both on the screen and in the file.
    rig.view.leaveNoAdjust();
    EXPECT_EQ(rig.view.noAdjust.text, "-7");
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=1\r\nNoAdjustTime=-7\r\n");
}

TEST(MainFormHandlers, CsvClickChangesTheFileButNotTheLogFormat) {
    StartedForm rig;
    // The name is kept for comparison because its ending follows the format: a start with CSVlog=1
    // gives a .csv log, so a switch in mid-run would show in the name too.
    const std::string logName = rig.state.Log.LogFileName;
    rig.view.click(CheckBoxId::CBcsv);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=10\r\nCSVlog=1\r\n");
    // The log takes its format from the settings at start-up, so a click only prepares the next
    // start and the open log keeps one format throughout.
    EXPECT_FALSE(rig.state.Log.CsvLog);
    EXPECT_EQ(rig.state.Log.LogFileName, logName);
}

TEST(MainFormHandlers, TemperatureClickTakesEffectAtOnce) {
    StartedForm rig;
    rig.view.click(CheckBoxId::CBTemp);
    // Unlike the CSV box, this one changes the running log as well as the file.
    EXPECT_TRUE(rig.state.Log.RecordTemperature);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=10\r\ntemperature=1\r\n");
}

TEST(MainFormHandlers, PortAndRunSwitchAreSaved) {
    StartedForm rig;
    // Loading a port leaves its entry alone, but typing one writes it, here as a new COM entry
    // after Interval.
    rig.view.typePort("COM5");
    rig.view.click(CheckBoxId::CBRun);
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=10\r\nCOM=COM5\r\nRun=1\r\n");
}

TEST(MainFormHandlers, RefusedWriteKeepsWhatTheHandlerDidBeforeSaving) {
    StartedForm rig;
    // A folder where the settings file should be refuses every write, even root's.
    std::filesystem::remove(rig.files.settingsFile);
    // The settings file had to go first, as a directory cannot be created under the name of an
    // existing file.
    std::filesystem::create_directory(rig.files.settingsFile);

    rig.view.typeInterval("5");
    EXPECT_EQ(rig.form.Timer1().interval(), 300000u) << "set before the save";
    rig.view.click(CheckBoxId::CBTemp);
    // This handler saves before it sets the flag, the reverse of the interval's order, so a
    // refused write leaves the log as it was while the interval above is already 5 × 60000 ms.
    EXPECT_FALSE(rig.state.Log.RecordTemperature) << "skipped after the refused save";
    const std::string refused = rig.files.settingsFile + " に書き込めません.";
    // Each handler reports its own refusal, so two changes give two boxes with the same text.
    EXPECT_EQ(rig.view.errors, (std::vector<std::string>{refused, refused}));
}

TEST(MainFormHandlers, MenuItems) {
    StartedForm rig;
    rig.form.About1Click();
    EXPECT_EQ(rig.view.status(), "Tavrine version 0.02a");
    EXPECT_EQ(rig.view.aboutBoxes, 1);

    rig.form.ViewLOGFILE1Click();
    EXPECT_EQ(rig.view.status(), "ログを表示しました");
    EXPECT_EQ(rig.view.openedFiles, (std::vector<std::string>{rig.state.Log.LogFileName}));

    rig.form.Exit1Click();
    EXPECT_EQ(rig.view.closeRequests, 1);
    EXPECT_TRUE(rig.state.IniFile) << "closing is the window's; the close query shuts down";
}

TEST(MainFormHandlers, CloseQueryShutsDownOnceAndLeavesTheSettingsAlone) {
    StartedForm rig;
    // Going online arms the timer, which gives the shut-down something to stop.
    rig.form.BOnlineClick();
    EXPECT_TRUE(rig.form.FormCloseQuery());

    EXPECT_EQ(rig.view.journal.back(), "removeTrayIcon");
    EXPECT_EQ(rig.logLines().back(), logged("Exit Program"));
    EXPECT_FALSE(rig.state.IniFile);
    EXPECT_FALSE(rig.form.Timer1().enabled());
    EXPECT_FALSE(rig.timer.armed);

    // Changes after the close write nothing; a second close request does nothing more.
    const std::string settings = rig.settingsText();
    // The controls still fire their handlers after the close, but IniFile is gone by then. They
    // must cope with that quietly, so the file stays the same and no error box appears.
    rig.view.typeInterval("7");
    rig.view.click(CheckBoxId::CBcsv);
    // The second query must also answer true, or the window could not close.
    EXPECT_TRUE(rig.form.FormCloseQuery());
    EXPECT_EQ(rig.settingsText(), settings);
    EXPECT_TRUE(rig.view.errors.empty());
    EXPECT_EQ(std::count(rig.view.journal.begin(), rig.view.journal.end(), "removeTrayIcon"), 1);
    EXPECT_EQ(rig.logLines().back(), logged("Exit Program"));
}

} // namespace
} // namespace tavrine
