#include "tests/app/WindowRig.h"

#include "app/ProgramRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>

namespace tavrine::test {
namespace {

ProgramFiles filesIn(const TempDir& dir, bool missingFolder) {
    const std::string folder = missingFolder ? dir.file("missing") : dir.path();
    return {folder + "/tavrine.ini", dir.file("tavrine")};
}

} // namespace

WindowRig::WindowRig(WindowRigOptions options)
    : opener(makeSystemSerialPortOpener(&ports)), state(*opener, clock),
      files(filesIn(dir, options.settingsInMissingFolder)) {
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
    std::vector<std::string> out;
    if (state.Log.LogFileName.empty() || !fileExists(state.Log.LogFileName)) return out;
    const std::regex stamp(R"(^\[\d{4}/\d{2}/\d{2} \d{1,2}:\d{2}:\d{2}\])");
    for (const auto& line : readAnsiLines(state.Log.LogFileName)) {
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        out.push_back(std::regex_replace(line, stamp, "[T]"));
    }
    return out;
}

std::string logged(const std::string& event) {
    return "[T] " + event;
}

} // namespace tavrine::test
