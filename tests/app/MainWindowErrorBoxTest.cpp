// The standard error box while online, on a real event loop: the box's own loop runs the repeat
// timer, and a receiver whose replies never convert keeps failing. One box stays the only one.
#include "app/ProgramRun.h"
#include "app/SpinEdit.h"
#include "app/TForm1.h"
#include "tests/support/ProgramRig.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrine {
namespace {

int boxesShown() {
    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(window) != nullptr && window->isVisible()) ++shown;
    return shown;
}

TEST(MainWindowErrorBox, TimerRunsWhileTheBoxIsOpenAddNoBox) {
    test::ProgramRigOptions options;
    options.portsLeadNowhere = true;
    options.receiver.timeAtSecondBoundary = false;
    options.receiver.dateReply = "2026/13/45 TUE"; // the receiver's form, but no date
    test::ProgramRig rig(options);
    TForm1 window(rig.state, rig.files, rig.regional); // the standard, modal boxes
    window.timer1Backend().setSpeedUp(1200);           // a minute passes in 50 ms
    startMainWindow(window);
    window.TimeSP->setValue(1);
    QTest::mouseClick(window.BOnline, Qt::LeftButton); // its run fails at the open: no box
    rig.leadPortsToReceiver();

    auto runsStarted = [&] {
        const auto commands = rig.receiver.commands();
        return std::count(commands.begin(), commands.end(), "STUS");
    };
    int mostBoxes = 0;
    bool done = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mostBoxes = std::max(mostBoxes, boxesShown());
        if (!done && runsStarted() < 4) return;
        // Three runs have failed while the first run's box was open: enough. Offline, so that
        // no run follows, and every box is closed, also one that a run still going opens later.
        if (!done) window.form().BOnlineClick();
        done = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QDialog*>(w); box != nullptr && box->isVisible())
                box->reject();
    });
    watch.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done && elapsed.elapsed() < 40000)
        QTest::qWait(10);

    EXPECT_TRUE(done) << runsStarted() << " runs started";
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return boxesShown() == 0; }, 5000));
    QCoreApplication::removePostedEvents(nullptr);
}

} // namespace
} // namespace tavrine
