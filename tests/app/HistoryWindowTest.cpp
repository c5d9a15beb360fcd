// The menu's "History": a month of logs written by real runs against a PC clock that gains
// 40 ppm, shown as a plot with the drift and the failed runs, read anew each time it opens and
// off the GUI thread, so that the window keeps answering while years of logs load.
#include "app/HistoryWindow.h"
#include "core/history/LogHistory.h"
#include "core/log/EventLog.h"
#include "core/log/LogFormat.h"
#include "core/rtl/DateTimeText.h"
#include "core/sync/RunTexts.h"
#include "tests/app/WindowRig.h"
#include "tests/support/SimulatedLogMonth.h"

#include <QAction>
#include <QChartView>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace tavrine {
namespace {

using test::WindowRig;

// A failed run at noon of `day`, in that day's log of its own.
void logAFailedRun(const std::string& logBase, DateTime day) {
    const DateTime noon{day.days + 0.5};
    std::ofstream(logFileNameFor(logBase, noon, false), std::ios::binary)
        << logTextLine(logTimeStamp(noon), runtext::communicationErrorLog()) << "\r\n";
}

// Opens History from the menu and waits until the history asked for is shown.
HistoryWindow* openHistory(WindowRig& rig) {
    rig.window->History1->trigger();
    HistoryWindow* history = rig.window->historyWindow();
    if (history == nullptr) return nullptr;
    QSignalSpy shown(history, &HistoryWindow::shown);
    return rig.waitUntil([&] { return shown.count() > 0; }) ? history : nullptr;
}

TEST(HistoryWindow, ShowsAMonthOfRunsTheDriftAndTheFailuresAndReadsTheLogsAnew) {
    WindowRig rig({.portsLeadNowhere = true});
    const test::LogMonthCounts written = test::writeSimulatedLogMonth(rig.files.logBase);
    rig.start();

    QElapsedTimer opening;
    opening.start();
    HistoryWindow* history = openHistory(rig);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    std::cout << "  the History window showed " << written.runs << " runs in " << written.files
              << " files in " << opening.elapsed() << " ms\n";

    const std::string summary = history->summaryText().toStdString();
    EXPECT_NE(summary.find("PC clock: gains 3.4"), std::string::npos) << summary;
    EXPECT_NE(summary.find("(+40.0 ppm)"), std::string::npos) << summary;
    EXPECT_NE(summary.find(std::to_string(written.failed) + " failed (3.0 %)"), std::string::npos)
        << summary;
    HistoryWindow::Plotted plotted = history->plotted();
    EXPECT_EQ(plotted.adjusted + plotted.beyondScale, written.adjusted);
    EXPECT_EQ(plotted.beyondScale, 1) << "the first set of 42.5 s, beside tenths of a second";
    EXPECT_EQ(plotted.notAdjusted, written.notAdjusted);
    EXPECT_EQ(plotted.failed, written.failed);

    // Each marker's tip is its own run's: the first set's among them, and failed runs'.
    const LogHistory logs = readLogHistory(rig.files.logBase);
    QSet<QString> runTips;
    for (const HistoryRun& run : logs.runs)
        runTips.insert(QString::fromStdString(logTimeStamp(run.time) + "\n" + run.text));
    const HistoryRun& firstSet = logs.runs.front();
    ASSERT_NE(firstSet.text.find("(42.5s)"), std::string::npos) << firstSet.text;
    QSet<QString> tips;
    const QWidget* plot = history->findChild<QChartView*>()->viewport();
    for (int x = 0; x < plot->width(); x += 2)
        for (int y = 0; y < plot->height(); y += 2)
            if (const QString tip = history->tipAt({x, y}); !tip.isEmpty()) tips.insert(tip);
    EXPECT_TRUE(runTips.contains(tips)) << "a tip that is no run's";
    EXPECT_TRUE(
        tips.contains(QString::fromStdString(logTimeStamp(firstSet.time) + "\n" + firstSet.text)));
    EXPECT_TRUE(std::any_of(tips.begin(), tips.end(),
                            [](const QString& tip) { return tip.contains("[Error]"); }));

    // A run that fails now shows when the window is opened again.
    history->close();
    rig.window->BTimeSet->click();
    EXPECT_EQ(openHistory(rig), history) << "one window, shown again";
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(history->plotted().failed, written.failed + 1);
}

// The logs are read beside the event loop, which goes on meanwhile: an event posted before the
// window was opened again comes before the history. The window says what it is doing until
// then. Opened again while it reads, it shows what the logs hold then, never the first reading;
// gone while it reads, nothing breaks.
TEST(HistoryWindow, ReadsTheLogsBesideTheEventLoopAndShowsOnlyTheLatestReading) {
    WindowRig rig({.portsLeadNowhere = true});
    test::LogMonthPlan everyTenMinutes;
    everyTenMinutes.intervalMinutes = 10;
    const test::LogMonthCounts written =
        test::writeSimulatedLogMonth(rig.files.logBase, everyTenMinutes);
    rig.start();
    HistoryWindow* history = openHistory(rig);
    ASSERT_NE(history, nullptr);

    std::vector<std::string> events;
    QObject::connect(history, &HistoryWindow::shown, [&] { events.push_back("shown"); });
    QTimer::singleShot(0, [&] { events.push_back("the event loop turned"); });
    rig.window->History1->trigger();
    EXPECT_EQ(history->summaryText().toStdString(),
              "Reading the logs in " + rig.dir.path() + "...");
    history->close();
    logAFailedRun(rig.files.logBase, DateTime{everyTenMinutes.start.days + 40});
    rig.window->History1->trigger();
    ASSERT_TRUE(rig.waitUntil([&] { return !events.empty() && events.back() == "shown"; }));
    EXPECT_EQ(events, (std::vector<std::string>{"the event loop turned", "shown"}));
    EXPECT_EQ(history->plotted().failed, written.failed + 1) << "the latest reading";

    rig.window->History1->trigger(); // the rig ends while this reading goes on
}

TEST(HistoryWindow, WithoutLogsItSaysSo) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    HistoryWindow* history = openHistory(rig);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->summaryText().toStdString(),
              "No runs in the logs in " + rig.dir.path() + " yet.");
    const HistoryWindow::Plotted none = history->plotted();
    EXPECT_EQ(none.adjusted + none.beyondScale + none.notAdjusted + none.failed, 0);
}

} // namespace
} // namespace tavrine
