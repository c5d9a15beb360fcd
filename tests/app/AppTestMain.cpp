// The window tests run on Qt's offscreen platform: real widgets and a real event loop, no screen.
#include "tests/support/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A runtime folder of the tests' own: nothing they start (a single-instance socket, a demo's
    // files) lands in the user's, and Qt finds it private, as it wants it.
    tavrine::test::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
