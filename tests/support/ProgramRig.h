// The program's run-time state as a window uses it: settings and log in a temporary folder, the
// receiver simulator on a pseudo-terminal behind every COM name, and a test clock.
#pragma once

#include "core/AppState.h"
#include "core/rtl/RegionalSettings.h"
#include "core/system/ProgramFolders.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPorts.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::test {

struct ProgramRigOptions {
    // The settings file's text before start-up; none: no file.
    std::optional<std::string> settings = std::nullopt;
    // Every COM name leads to a device that does not exist: runs fail at once at the open.
    bool portsLeadNowhere = false;
    // The settings file lies in a folder that does not exist, so every write is refused.
    bool settingsInMissingFolder = false;
    sim::ReceiverBehaviour receiver = {};
};

class ProgramRig {
public:
    explicit ProgramRig(const ProgramRigOptions& options = {});

    // Log lines with their time stamps checked and replaced by "T".
    std::vector<std::string> logLines() const { return stampedLogLines(state.Log.LogFileName); }
    std::string settingsText() const { return readFile(files.settingsFile); }
    void leadPortsToReceiver() { ports.device = receiver.devicePath(); }
    // A device path that does not exist.
    std::string noSuchDevice() const { return dir.file("no-such-device"); }

    TempDir dir;
    sim::ReceiverSimulator receiver;
    SwitchablePortMap ports;
    std::unique_ptr<SerialPortOpener> opener;
    TestClock clock;
    AppState state;
    RegionalSettings regional = RegionalSettings::japanese();
    ProgramFiles files;
};

} // namespace tavrine::test
