// The Qt main window wired as the program wires it, but with a test clock, the receiver
// simulator behind every COM name, recorded message boxes and its files in a temporary folder.
#pragma once

#include "app/MessageBoxes.h"
#include "app/TForm1.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPorts.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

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

struct WindowRigOptions {
    std::optional<std::string> settings = std::nullopt; // the settings file's text; none: no file
    bool portsLeadNowhere = false;                      // runs fail at once at the open
    bool settingsInMissingFolder = false;               // every settings write is refused
};

class WindowRig {
public:
    explicit WindowRig(WindowRigOptions options = {});
    ~WindowRig();

    // Start-up as the program does it: the window is shown unless start-up kept it hidden.
    void start();
    // Shows the window and makes it the active one, so that it takes the keyboard focus.
    void activate();
    // Runs the event loop until `done` holds or `timeout` has passed; returns `done()`.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Log lines with their time stamps checked and replaced by "T".
    std::vector<std::string> logLines() const;
    std::string settingsText() const { return readFile(files.settingsFile); }
    void leadPortsToReceiver() { ports.device = receiver.devicePath(); }

    TempDir dir;
    sim::ReceiverSimulator receiver;
    SwitchablePortMap ports;
    std::unique_ptr<SerialPortOpener> opener;
    TestClock clock;
    AppState state;
    RecordingBoxes boxes;
    RegionalSettings regional = RegionalSettings::japanese();
    ProgramFiles files;
    std::unique_ptr<TForm1> window;
};

} // namespace tavrine::test
