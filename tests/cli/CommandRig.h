// tavrine-sync-sim against the receiver simulator: a temporary folder with a settings file that
// leads COM3 to the simulator, a log folder, and the command started as a child process.
#pragma once

#include "tests/cli/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrine::test {

// The simulated build of the command, built beside the tests.
std::string simulatedCommandPath();

// A receiver that answers at once instead of on its second boundary: runs are a second or two
// shorter where the alignment does not matter.
sim::ReceiverBehaviour promptReceiver();

class CommandRig {
public:
    explicit CommandRig(sim::ReceiverBehaviour behaviour = promptReceiver());

    // Writes the settings file: "[Tavrine]" with `tavrineLines` (each "Key=Value"), then
    // "[Ports]" leading COM3 to `device` (the simulator when empty), CR LF lines.
    void writeSettings(const std::vector<std::string>& tavrineLines = {"COM=COM3"},
                       const std::string& device = "");

    // Starts the command with "--config <settings> --log-dir <log folder>" and `arguments`.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment = {}) const;
    ChildResult run(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {}) const;

    // Names of the files in the log folder.
    std::vector<std::string> logFiles() const;
    // The lines of every log file in the log folder, their time stamps checked and replaced
    // by "T".
    std::vector<std::string> logLines() const;

    TempDir dir;
    // The command line the command is started through (prlimit, say), its program and arguments
    // after it; empty: none.
    std::vector<std::string> launcher;
    sim::ReceiverSimulator receiver;
    const std::string settingsFile;
    const std::string logFolder;
};

// The lines of the log files (tavrineYYMMDD.log or .csv) in `folder`, stamps replaced by "T".
std::vector<std::string> logLinesIn(const std::string& folder);

} // namespace tavrine::test
