// Start-up of the Qt window as the program runs it: settings, log, visibility and the error box.
#include "app/SpinEdit.h"
#include "core/rtl/DateTimeText.h"
#include "tests/app/WindowRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tavrine {
namespace {

using test::logged;
using test::WindowRig;
using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST(MainWindowStartup, WithoutSettingsFileTheDefaultsShowAndOnlyTheIntervalIsWritten) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    TForm1& w = *rig.window;

    EXPECT_EQ(w.windowTitle(), "Tavrine [0.02a]");
    EXPECT_EQ(w.TimeSP->text(), "10");
    EXPECT_EQ(w.NoAdjust->text(), "60");
    EXPECT_EQ(w.COM_NO->currentText(), "COM1");
    EXPECT_FALSE(w.CBTemp->isChecked() || w.CBcsv->isChecked() || w.CBRun->isChecked());
    // NoAdjust shows 60 above, yet no NoAdjustTime line is stored: a default on display is not
    // written by itself.
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=10\r\n");
    EXPECT_THAT(rig.logLines(), ElementsAre(logged("[Start Program] Tavrine Version0.02a")));
    EXPECT_EQ(w.statusText(), "Tavrine Version0.02a");
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.timer1Backend().isActive());
    EXPECT_TRUE(rig.boxes.errors.isEmpty());
}

TEST(MainWindowStartup, RunSetGoesOnlineWithAFirstRunAndKeepsTheWindowHidden) {
    WindowRig rig({.settings = "[Tavrine]\r\nRun=1\r\n"});
    // The wall clock starts 42.5 s behind, so the first run logs a correction of about 42.5 s. The
    // check below stops at "(42." because the fraction varies from run to run; starting from .5
    // leaves about half a second either way before the whole part changes.
    rig.clock.setWallOffsetSeconds(-42.5);
    rig.start();
    TForm1& w = *rig.window;

    const auto lines = rig.logLines();
    // Fatal on a wrong count, because the indexing that follows would read past the end of a
    // shorter log.
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], logged("[Start Program] Tavrine Version0.02a"));
    EXPECT_EQ(lines[1], logged("ON Line"));
    EXPECT_THAT(lines[2], StartsWith(logged("[AdjustTime] (42.")));
    // Has to come before the waitUntil at the end, whose event loop brings the window up.
    EXPECT_FALSE(w.isVisible());
    // The caption reads "offline" although the log has just said ON Line, so it does not name the
    // current state.
    EXPECT_EQ(w.BOnline->text(), QString::fromUtf8("オフライン"));
    EXPECT_TRUE(w.CBRun->isChecked());
    EXPECT_TRUE(w.timer1Backend().isActive());
    EXPECT_THAT(w.statusText().toStdString(), StartsWith("AdjustTime "));

    // This platform has no notification area, so no icon could bring the window back.
    EXPECT_TRUE(rig.waitUntil([&] { return w.isVisible(); }, std::chrono::seconds(10)));
}

TEST(MainWindowStartup, RefusedSettingsWriteShowsTheErrorBoxLogsNothingAndShowsTheWindow) {
    WindowRig rig(
        {.settings = std::nullopt, .portsLeadNowhere = true, .settingsInMissingFolder = true});
    rig.start();

    EXPECT_EQ(rig.boxes.errors,
              QStringList{QString::fromStdString(rig.files.settingsFile + " に書き込めません.")});
    // Looks at the whole temporary folder, so a settings folder created on the way would fail here
    // too.
    EXPECT_TRUE(std::filesystem::is_empty(rig.dir.path())) << "nothing logged";
    EXPECT_TRUE(rig.window->isVisible());
}

} // namespace
} // namespace tavrine
