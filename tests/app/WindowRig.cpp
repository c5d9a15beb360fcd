#include "tests/app/WindowRig.h"

#include "app/ProgramRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrine::test {

WindowRig::WindowRig(WindowRigOptions options)
    : opener(makeSystemSerialPortOpener(&ports)), state(*opener, clock),
      files(programFilesIn(dir, options.settingsInMissingFolder)) {
    ports.device = options.portsLeadNowhere ? dir.file("no-such-device") : receiver.devicePath();
    if (options.settings) writeFile(files.settingsFile, *options.settings);
    window = std::make_unique<TForm1>(state, files, regional, boxes);
}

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

std::vector<std::string> WindowRig::logLines() const {
    return stampedLogLines(state.Log.LogFileName);
}

} // namespace tavrine::test
