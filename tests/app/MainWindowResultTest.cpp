// What lets a person read every result in the 183-pixel window: the status bar that keeps a run's
// figure whole, its tip, the tray icon's tip, the start of a long text in a narrow box, and "View
// LOG" that says when nothing could show the log.
#include "app/SpinEdit.h"
#include "tests/app/WindowRig.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavrine {
namespace {

using test::WindowRig;

TEST(MainWindowResult, TheStatusBarAndTheTrayIconTipHoldTheWholeResult) {
    sim::ReceiverBehaviour receiver;
    receiver.clockOffsetSeconds = 42.5;
    WindowRig rig({.receiver = receiver});
    rig.start();
    EXPECT_EQ(rig.window->trayToolTip(), "Tavrine") << "no run yet";
    rig.window->BTimeSet->click();

    const QString status = rig.window->statusText();
    ASSERT_TRUE(status.startsWith("AdjustTime ")) << status.toStdString();
    EXPECT_EQ(rig.window->StatusBar1->toolTip(), status);
    // "AdjustTime 9:13:46(42.4994s)<JJY adjusted>" under the product name, as a sentence.
    const QString tip = rig.window->trayToolTip();
    const QStringList lines = tip.split('\n');
    ASSERT_EQ(lines.size(), 2) << tip.toStdString();
    EXPECT_EQ(lines[0], "Tavrine");
    EXPECT_TRUE(lines[1].contains(
        QRegularExpression(R"(^AdjustTime \d{1,2}:\d\d:\d\d \(42\.\d{1,4}s\) JJY adjusted$)")))
        << tip.toStdString();

    // A later status that is no run's result leaves the tray's tip alone.
    rig.window->BOnline->click(); // online: one more run
    rig.window->BOnline->click(); // offline
    EXPECT_EQ(rig.window->statusText(), QString::fromUtf8("オフライン"));
    EXPECT_EQ(rig.window->StatusBar1->toolTip(), QString::fromUtf8("オフライン"));
    EXPECT_TRUE(rig.window->trayToolTip().startsWith("Tavrine\nAdjustTime "));
}

// The 183-pixel bar cut "AdjustTime 21:13:37(42.4993s)<JJY adjusted>" to "...(42.499": a run's
// figure now shows whole, what follows it cut with "…", and the status text stays as written.
TEST(MainWindowResult, TheStatusBarShowsTheWholeAdjustmentFigure) {
    const QString receiverStatus = "JJY adjusted, antenna 2, signal level 5, last reception 21:00";
    sim::ReceiverBehaviour receiver;
    receiver.clockOffsetSeconds = 42.5;
    receiver.statusLines = {receiverStatus.toStdString()};
    WindowRig rig({.receiver = receiver});
    rig.start();
    rig.window->BTimeSet->click();
    const QString run = rig.window->statusText();
    ASSERT_TRUE(
        run.contains(QRegularExpression(R"(^AdjustTime \d{1,2}:\d\d:\d\d\(42\.\d{1,4}s\)<)" +
                                        QRegularExpression::escape(receiverStatus) + ">$")))
        << run.toStdString();

    const FittedStatusBar& bar = *rig.window->StatusBar1;
    const QString ellipsis = QString::fromUtf8("…");
    const struct {
        QString status;
        QString shownEnd; // what the bar shows ends so
    } cases[] = {
        {run, run.left(run.indexOf("s)<") + 2) + ellipsis},
        // As wide as a figure within the limit of 60 minutes and a time of day get.
        {QString::fromUtf8("AdjustTime 午後 12:35:25(-3599.9999s)<JJY adjusted>"),
         "12:35:25(-3599.9999s)" + ellipsis},
        {"NTP 21:13:37(-0.0012s)<JJY adjusted>", "NTP 21:13:37(-0.0012s)" + ellipsis},
    };
    for (const auto& c : cases) {
        if (c.status != run) rig.window->setStatusText(c.status.toStdString());
        EXPECT_EQ(rig.window->statusText(), c.status);
        EXPECT_EQ(bar.toolTip(), c.status);
        EXPECT_TRUE(bar.shownText().endsWith(c.shownEnd)) << bar.shownText().toStdString();
        EXPECT_LE(QFontMetrics(bar.shownFont()).horizontalAdvance(bar.shownText()),
                  bar.textRect().width())
            << bar.shownText().toStdString();
        EXPECT_GE(QFontInfo(bar.shownFont()).pixelSize(), FittedStatusBar::SmallestPixelSize);
    }
    EXPECT_TRUE(bar.rect().contains(bar.textRect()));

    // Other texts are shown as they are, in the window's font.
    rig.window->setStatusText("オフライン");
    EXPECT_EQ(bar.shownText(), QString::fromUtf8("オフライン"));
    EXPECT_EQ(QFontInfo(bar.shownFont()).pixelSize(), QFontInfo(rig.window->font()).pixelSize());
}

// "COM12" in the 57-pixel port box read ":OM12", a nine-digit interval its last four digits.
TEST(MainWindowResult, NarrowBoxesShowTheStartOfTheirTextWhenNotFocused) {
    WindowRig rig(
        {.settings = "[Tavrine]\r\nInterval=123456789\r\nNoAdjustTime=-987654321\r\nCOM=COM12\r\n",
         .portsLeadNowhere = true});
    rig.start();
    rig.activate();
    QLineEdit* port = rig.window->COM_NO->lineEdit();
    EXPECT_EQ(port->text(), "COM12");
    EXPECT_EQ(port->cursorPosition(), 0);
    EXPECT_EQ(rig.window->TimeSP->cursorPosition(), 0);
    EXPECT_EQ(rig.window->NoAdjust->cursorPosition(), 0);

    // While the user types the end shows; once the box is left its start shows again.
    SpinEdit* spin = rig.window->TimeSP;
    spin->setFocus(Qt::TabFocusReason);
    QTest::keyClick(spin, Qt::Key_End);
    QTest::keyClicks(spin, "0");
    EXPECT_EQ(spin->cursorPosition(), 10);
    QTest::keyClick(spin, Qt::Key_Tab);
    ASSERT_TRUE(
        rig.waitUntil([&] { return spin->cursorPosition() == 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(spin->text(), "999999999") << "left, the value is clamped";

    rig.window->COM_NO->setFocus(Qt::TabFocusReason);
    QTest::keyClick(port, Qt::Key_End);
    QTest::keyClicks(port, "3");
    EXPECT_EQ(port->cursorPosition(), 6);
    rig.window->NoAdjust->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(
        rig.waitUntil([&] { return port->cursorPosition() == 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(port->text(), "COM123");
}

// Runs `body` with PATH holding only `folder` (and what the opener needs to run).
template <class Body> void withPath(const std::string& folder, Body body) {
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);
    body();
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(MainWindowResult, ViewLogWithoutAnOpenerNamesTheLogInsteadOfClaimingItShown) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    if (!QStandardPaths::findExecutable("xdg-open", {"/usr/bin", "/bin"}).isEmpty())
        GTEST_SKIP() << "xdg-open is installed in /usr/bin on this machine";
    withPath(rig.dir.path(), [&] { rig.window->ViewLOGFILE1->trigger(); });
    const QString path =
        QFileInfo(QString::fromStdString(rig.state.Log.LogFileName)).absoluteFilePath();
    EXPECT_EQ(rig.window->statusText(),
              QString::fromUtf8("ログを表示できません。(") + path + ": xdg-open is not installed)");
    EXPECT_EQ(rig.window->StatusBar1->toolTip(), rig.window->statusText());
}

TEST(MainWindowResult, ViewLogWhoseOpenerFailsSaysSoOnceItHasEnded) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    {
        std::ofstream script(rig.dir.file("xdg-open"));
        script << "#!/bin/sh\nsleep 0.2\nexit 3\n";
    }
    std::filesystem::permissions(rig.dir.file("xdg-open"), std::filesystem::perms::owner_all);
    withPath(rig.dir.path(), [&] { rig.window->ViewLOGFILE1->trigger(); });
    EXPECT_EQ(rig.window->statusText(), QString::fromUtf8("ログを表示しました")) << "it started";
    const QString failed =
        QString::fromUtf8("ログを表示できません。(") +
        QFileInfo(QString::fromStdString(rig.state.Log.LogFileName)).absoluteFilePath() +
        ": xdg-open failed (exit status 3))";
    EXPECT_TRUE(
        rig.waitUntil([&] { return rig.window->statusText() == failed; }, std::chrono::seconds(10)))
        << rig.window->statusText().toStdString();
}

} // namespace
} // namespace tavrine
