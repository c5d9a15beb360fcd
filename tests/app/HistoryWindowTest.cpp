// The menu's "History": a month of logs written by real runs against a PC clock that gains
// 40 ppm, shown as a plot with the drift and the failed runs, read anew each time it opens.
#include "app/HistoryWindow.h"
#include "tests/app/WindowRig.h"
#include "tests/support/SimulatedLogMonth.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace tavrine {
namespace {

using test::WindowRig;

TEST(HistoryWindow, ShowsAMonthOfRunsTheDriftAndTheFailuresAndReadsTheLogsAnew) {
    WindowRig rig({.portsLeadNowhere = true});
    const test::LogMonthCounts written = test::writeSimulatedLogMonth(rig.files.logBase);
    rig.start();

    QElapsedTimer opening;
    opening.start();
    rig.window->History1->trigger();
    HistoryWindow* history = rig.window->historyWindow();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    std::cout << "  the History window opened on " << written.runs << " runs in " << written.files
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

    // A run that fails now shows when the window is opened again.
    history->close();
    rig.window->BTimeSet->click();
    rig.window->History1->trigger();
    EXPECT_EQ(rig.window->historyWindow(), history) << "one window, shown again";
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(history->plotted().failed, written.failed + 1);
}

TEST(HistoryWindow, WithoutLogsItSaysSo) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    rig.window->History1->trigger();
    HistoryWindow* history = rig.window->historyWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->summaryText().toStdString(),
              "No runs in the logs in " + rig.dir.path() + " yet.");
    const HistoryWindow::Plotted none = history->plotted();
    EXPECT_EQ(none.adjusted + none.beyondScale + none.notAdjusted + none.failed, 0);
}

} // namespace
} // namespace tavrine
