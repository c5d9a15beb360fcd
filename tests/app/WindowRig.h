// The Qt main window wired as the program wires it, but with a test clock, the receiver
// simulator behind every COM name, recorded message boxes and its files in a temporary folder.
#pragma once

#include "app/MessageBoxes.h"
#include "app/TForm1.h"
#include "tests/support/ProgramRig.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::test {

// Boxes that only record what they would have shown, so no test waits for a click.
struct RecordingBoxes final : MessageBoxes {
    QStringList messages;
    QStringList errors;
    void message(QWidget*, const QString& text) override { messages.append(text); }
    void error(QWidget*, const QString& text) override { errors.append(text); }
};

using WindowRigOptions = ProgramRigOptions;

class WindowRig : public ProgramRig {
public:
    // With `serviceSocket`, the window looks for the system service there at start-up.
    explicit WindowRig(const WindowRigOptions& options = {}, const std::string& serviceSocket = {});
    ~WindowRig();

    // Start-up as the program does it: the window is shown unless start-up kept it hidden.
    void start();
    // Shows the window and makes it the active one, so that it takes the keyboard focus.
    void activate();
    // Runs the event loop until `done` holds or `timeout` has passed; returns `done()`.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));

    RecordingBoxes boxes;
    std::unique_ptr<TForm1> window;
};

} // namespace tavrine::test
