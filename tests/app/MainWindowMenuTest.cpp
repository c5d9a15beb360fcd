// The window's right-click menu: the about box, the log in the desktop's editor, and exit.
#include "app/TAboutBox.h"
#include "tests/app/WindowRig.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavrine {
namespace {

using test::WindowRig;

TEST(MainWindowMenu, AboutShowsTheAboutBoxModally) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    QString shown;
    // Set up before the trigger, which returns only once the modal box is closed: the box's own
    // event loop fires this timer. If no box is up by then, the name stays empty and the check
    // below fails.
    QTimer::singleShot(50, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = modal->metaObject()->className();
            modal->close();
        }
    });
    rig.window->About1->trigger();
    EXPECT_EQ(shown, "tavrine::TAboutBox");
    EXPECT_EQ(rig.window->statusText(), "Tavrine version 0.02a");
}

// The desktop's opener gets the log's path as one argument: a path with blanks and shell
// characters opens that file and runs nothing else.
TEST(MainWindowMenu, ViewLogHandsTheLogsPathToTheDesktopsOpenerAsOneArgument) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    const std::string record = rig.dir.file("opener-arguments");
    const std::string opener = rig.dir.file("xdg-open");
    {
        // The inner block closes the script before it is run, so that its text is on disk and the
        // file is no longer open for writing.
        std::ofstream script(opener);
        // One line is written for each argument. The record gets its final name only when
        // complete, so the wait below, which looks just for the file, cannot read half of it.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
               << ".part'\nmv '" << record << ".part' '" << record << "'\n";
    }
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (rig.dir.path() + ":" + oldPath).c_str(), 1);

    const std::string weird = rig.dir.file("my log; touch $(echo hacked) & 'x'.log");
    rig.state.Log.LogFileName = weird;
    rig.window->ViewLOGFILE1->trigger();
    // The outcome is kept rather than asserted here, because a failed ASSERT leaves the test at
    // once and PATH would stay changed for later tests.
    const bool opened =
        rig.waitUntil([&] { return test::fileExists(record); }, std::chrono::seconds(10));
    ::setenv("PATH", oldPath.c_str(), 1);

    ASSERT_TRUE(opened);
    const std::string arguments = test::readFile(record);
    const QString argument = QString::fromStdString(arguments).trimmed();
    // The newline after the last argument is trimmed, so one still inside means that the path was
    // split.
    EXPECT_FALSE(argument.contains('\n')) << arguments;
    // The opener may be given a file URL or a plain path; both are brought back to the path.
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    EXPECT_EQ(path.toStdString(), weird);
    // A shell would run the touch in its working directory, so look there as well as beside the
    // log.
    EXPECT_FALSE(test::fileExists("hacked"));
    EXPECT_FALSE(test::fileExists(rig.dir.file("hacked")));
    EXPECT_EQ(rig.window->statusText(), QString::fromUtf8("ログを表示しました"));
}

TEST(MainWindowMenu, ExitClosesAndShutsDown) {
    WindowRig rig({.portsLeadNowhere = true});
    rig.start();
    bool closed = false;
    QObject::connect(rig.window.get(), &TForm1::closed, [&] { closed = true; });
    rig.window->Exit1->trigger();
    // The signal arrives during trigger() itself, with no event loop run in between.
    EXPECT_TRUE(closed) << "no run was waiting";
    EXPECT_FALSE(rig.window->isVisible());
    EXPECT_EQ(rig.logLines().back(), test::logged("Exit Program"));
    EXPECT_FALSE(rig.state.IniFile);
}

} // namespace
} // namespace tavrine
