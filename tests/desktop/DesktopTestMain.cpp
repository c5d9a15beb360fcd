// The desktop tests run on an X server of their own: Xvfb with a minimal window manager, and the
// notification area trayer, which each test starts or stops as it needs.
#include "tests/desktop/XSession.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

namespace tavrine::test {
namespace {
XSession* session = nullptr;
} // namespace

XSession& desktop() {
    return *session;
}

} // namespace tavrine::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    tavrine::test::TempDir work;
    ::chmod(work.path().c_str(), 0700);
    tavrine::test::XSession session(work.path());
    tavrine::test::session = &session;
    // The icon goes through the X11 notification area protocol, never a desktop bus.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("XDG_RUNTIME_DIR", work.path().c_str(), 1);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
