// A request from the system to end the program (SIGTERM, as `kill` and a logout send it), sent
// to this test process itself and received by the program's own handler: it ends the program
// whatever box is open, as the close box would once the box is closed.
#include "app/ProgramRun.h"
#include "app/TForm1.h"
#include "app/TerminationRequests.h"
#include "tests/support/ProgramRig.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace tavrine {
namespace {

using test::logged;
using namespace std::chrono_literals;

int boxesShown() {
    int shown = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(window) != nullptr && window->isVisible()) ++shown;
    return shown;
}

// A receiver whose date names no real day: every run ends in the conversion error's box.
test::ProgramRigOptions dateThatDoesNotExist() {
    test::ProgramRigOptions o;
    o.receiver.timeAtSecondBoundary = false;
    o.receiver.dateReply = "2003/02/30 SUN";
    o.receiver.timeReply = "12:00:00";
    return o;
}

struct Case {
    const char* name;
    test::ProgramRigOptions options;
    // What the user does once the window is up (nothing: the box comes with start-up).
    std::function<void(TForm1&)> act;
    // The request comes when a box shows, or else this long after the act.
    bool whileABoxShows;
    bool logged;
};

TEST(MainWindowTermination, ARequestEndsTheProgramWhateverBoxIsOpen) {
    const Case cases[] = {
        {"the error box of a refused settings write at start-up",
         {.settingsInMissingFolder = true},
         nullptr,
         true,
         false},
        {"the about box",
         {.portsLeadNowhere = true},
         [](TForm1& w) { w.About1->trigger(); },
         true,
         true},
        {"the error box of a run's conversion error", dateThatDoesNotExist(),
         [](TForm1& w) { QTest::mouseClick(w.BTimeSet, Qt::LeftButton); }, true, true},
        {"a run that waits and then fails: no box opens after the request", dateThatDoesNotExist(),
         [](TForm1& w) { QTest::mouseClick(w.BTimeSet, Qt::LeftButton); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProgramRig rig(c.options);
        TForm1 window(rig.state, rig.files, rig.regional); // the standard, modal boxes
        TerminationRequests termination;
        QObject::connect(&termination, &TerminationRequests::requested, &window,
                         &TForm1::endOnRequest);

        bool requested = false;
        int boxesAtRequest = -1;
        QElapsedTimer sinceAct;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (requested || !sinceAct.isValid()) return;
            if (c.whileABoxShows ? boxesShown() == 0 : sinceAct.elapsed() < 500) return;
            requested = true;
            boxesAtRequest = boxesShown();
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        });
        watch.start(20);
        bool ended = true;
        QTimer deadline; // the case's own, gone with it
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            ended = false;
            QCoreApplication::exit(1); // ends every event loop, the boxes' too
        });
        deadline.start(15000);

        if (!c.act) sinceAct.start();
        startMainWindow(window);
        if (c.act)
            QTimer::singleShot(0, &window, [&] {
                sinceAct.start();
                c.act(window);
            });
        QCoreApplication::exec();
        watch.stop();

        EXPECT_TRUE(requested);
        EXPECT_EQ(boxesAtRequest, c.whileABoxShows ? 1 : 0);
        EXPECT_TRUE(ended) << "the program was still running 15 s on";
        EXPECT_EQ(boxesShown(), 0);
        EXPECT_TRUE(window.shutDown());
        EXPECT_FALSE(rig.state.IniFile);
        if (c.logged) {
            EXPECT_THAT(rig.logLines(), ::testing::Contains(logged("Exit Program")));
        }
        QCoreApplication::removePostedEvents(nullptr);
    }
}

// The handler interrupts whatever code runs; that code may be about to read errno. Requests that
// the event loop does not read pile up until the handler's write fails, which sets errno.
TEST(MainWindowTermination, TheSignalHandlerLeavesErrnoAsItFoundIt) {
    TerminationRequests termination;
    for (int i = 0; i < 20000; ++i) {
        errno = ENOTTY;
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(errno, ENOTTY) << "after " << i << " requests";
    }
}

} // namespace
} // namespace tavrine
