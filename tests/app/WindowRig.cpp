#include "tests/app/WindowRig.h"

#include "app/ProgramRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrine::test {

WindowRig::WindowRig(const WindowRigOptions& options, const std::string& serviceSocket)
    : ProgramRig(options),
      window(std::make_unique<TForm1>(state, files, regional, boxes, serviceSocket)) {}

WindowRig::~WindowRig() {
    // A quit that start-up or a test left queued must not end a later test's event loop.
    QCoreApplication::removePostedEvents(nullptr);
}

void WindowRig::start() {
    startMainWindow(*window);
}

void WindowRig::activate() {
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

bool WindowRig::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeout.count())
        QTest::qWait(10);
    return done();
}

} // namespace tavrine::test
