// The window on a real event loop: runs started by its controls and its timer, and clicks,
// timer ticks and closing in the middle of a run.
#include "app/SpinEdit.h"
#include "tests/app/WindowRig.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tavrine {
namespace {

using test::logged;
using test::WindowRig;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using namespace std::chrono_literals;

const std::string OpenFailed = "[Error] COM1のオープンに失敗しました。";

// Lines that begin with `start`.
long countOf(const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

TEST(MainWindowRuns, GoingOnlineRunsAtOnce) {
    WindowRig rig;
    rig.start();
    QTest::mouseClick(rig.window->BOnline, Qt::LeftButton);
    const auto lines = rig.logLines();
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], logged("ON Line"));
    EXPECT_THAT(lines[2], StartsWith(logged("[AdjustTime] (")));
    EXPECT_TRUE(rig.state.IsOnline);
}

// A minute of the interval passes in 50 ms; runs fail at the open, so each takes no time.
TEST(MainWindowRuns, TimerRepeatsAtTheIntervalWhileOnline) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.window->timer1Backend().setSpeedUp(1200);
    rig.start();
    rig.window->TimeSP->setValue(1);
    QTest::mouseClick(rig.window->BOnline, Qt::LeftButton);
    EXPECT_EQ(countOf(rig.logLines(), logged(OpenFailed)), 1) << "the switch's own run";

    EXPECT_TRUE(rig.waitUntil([&] { return countOf(rig.logLines(), logged(OpenFailed)) >= 4; }));
    QTest::mouseClick(rig.window->BOnline, Qt::LeftButton);
    const auto runs = countOf(rig.logLines(), logged(OpenFailed));
    QTest::qWait(200);
    EXPECT_EQ(countOf(rig.logLines(), logged(OpenFailed)), runs) << "no runs while offline";
    EXPECT_EQ(rig.logLines().back(), logged("OFF Line"));
}

TEST(MainWindowRuns, OfflineDuringARunIsLoggedAmongItsEventsAndNoTimerRunFollows) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.window->timer1Backend().setSpeedUp(1200);
    rig.start();
    rig.window->TimeSP->setValue(1);
    QTest::mouseClick(rig.window->BOnline, Qt::LeftButton);
    rig.window->timer1Backend().setSpeedUp(1); // the next timer run would come in a minute
    rig.window->TimeSP->setValue(2);
    rig.leadPortsToReceiver();
    rig.window->CBTemp->setChecked(true); // the run then logs two events

    // The click comes while the run waits for the receiver's status; a second run is refused.
    QTimer::singleShot(300, rig.window.get(), [&] {
        QTest::mouseClick(rig.window->BTimeSet, Qt::LeftButton);
        QTest::mouseClick(rig.window->BOnline, Qt::LeftButton);
    });
    QTest::mouseClick(rig.window->BTimeSet, Qt::LeftButton);

    const auto lines = rig.logLines();
    ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(lines);
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 3, lines.end()),
                ElementsAre(logged("[Error] 既にCOM1がオープンされています"),
                            logged("[Error] 時刻合わせに失敗しました。"), logged("OFF Line"),
                            StartsWith(logged("[AdjustTime] (")),
                            logged("[Temperature] 25.0,24.5")));
    EXPECT_FALSE(rig.window->timer1Backend().isActive());
    EXPECT_EQ(rig.window->BOnline->text(), QString::fromUtf8("オンライン"));
}

// "Exit" while a run waits: the exit is logged at once, the run finishes and logs after it,
// and only then does the event loop end. The window stays alive meanwhile, only hidden.
TEST(MainWindowRuns, ExitDuringARunEndsTheProgramWhenTheRunIsOver) {
    // The receiver and the PC at noon whatever the hour: a run around midnight takes longer than
    // the deadline below.
    const double noon = test::secondsToLocalNoon();
    test::WindowRigOptions options;
    options.receiver.clockOffsetSeconds = noon;
    WindowRig rig(options);
    rig.clock.setWallOffsetSeconds(noon);
    rig.start();
    std::vector<std::string> logWhenExitReturned;
    QTimer::singleShot(0, rig.window.get(),
                       [&] { QTest::mouseClick(rig.window->BTimeSet, Qt::LeftButton); });
    QTimer::singleShot(300, rig.window.get(), [&] {
        rig.window->Exit1->trigger();
        logWhenExitReturned = rig.logLines();
    });
    bool timedOut = false;
    // A timer of this test's own: one left to fire later would end a later test's event loop.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    deadline.start(20000);

    QCoreApplication::exec();

    ASSERT_FALSE(timedOut);
    EXPECT_EQ(logWhenExitReturned.back(), logged("Exit Program"));
    EXPECT_FALSE(rig.window->isVisible());
    EXPECT_TRUE(rig.window->shutDown());
    EXPECT_FALSE(rig.state.IniFile);
    const auto lines = rig.logLines();
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], logged("Exit Program"));
    EXPECT_THAT(lines[2], StartsWith(logged("[AdjustTime] (")));
}

TEST(MainWindowRuns, CsvClickChangesTheSettingsButNotTheLogFormat) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    const std::string logName = rig.state.Log.LogFileName;
    QTest::mouseClick(rig.window->CBcsv, Qt::LeftButton);
    EXPECT_TRUE(rig.window->CBcsv->isChecked());
    EXPECT_EQ(rig.settingsText(), "[Tavrine]\r\nInterval=10\r\nCSVlog=1\r\n");
    EXPECT_FALSE(rig.state.Log.CsvLog);
    EXPECT_EQ(rig.state.Log.LogFileName, logName);
}

TEST(MainWindowRuns, TemperatureClickTakesEffectAtTheNextRun) {
    WindowRig rig;
    rig.start();
    QTest::mouseClick(rig.window->CBTemp, Qt::LeftButton);
    EXPECT_TRUE(rig.state.Log.RecordTemperature);
    QTest::mouseClick(rig.window->BTimeSet, Qt::LeftButton);
    EXPECT_EQ(rig.logLines().back(), logged("[Temperature] 25.0,24.5"));
    EXPECT_EQ(rig.receiver.commands().back(), "TEMP");
}

} // namespace
} // namespace tavrine
