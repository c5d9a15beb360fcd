// MainForm on a fake window, with a real settings file and log in a temporary folder and the
// receiver simulator on a pseudo-terminal behind every COM name.
#pragma once

#include "core/form/MainForm.h"
#include "tests/core/form/FakeMainFormView.h"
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

struct FormRigOptions {
    // The settings file's text before start-up; none: no file.
    std::optional<std::string> settings = std::nullopt;
    // Every COM name leads to a device that does not exist: runs fail at once at the open.
    bool portsLeadNowhere = false;
    // The settings file lies in a folder that does not exist, so every write is refused.
    bool settingsInMissingFolder = false;
    sim::ReceiverBehaviour receiver = {};
};

class FormRig {
public:
    explicit FormRig(FormRigOptions options = {});

    // Log lines with their time stamps checked and replaced by "T".
    std::vector<std::string> logLines() const;
    std::string settingsText() const { return readFile(files.settingsFile); }

    TempDir dir;
    sim::ReceiverSimulator receiver;
    SwitchablePortMap ports;
    std::unique_ptr<SerialPortOpener> opener;
    TestClock clock;
    AppState state;
    FakeMainFormView view;
    FakeOneShotTimer timer;
    RegionalSettings regional = RegionalSettings::japanese();
    ProgramFiles files;
    MainForm form;
};

// A device path that does not exist.
std::string noSuchDevice(const FormRig& rig);

} // namespace tavrine::test
