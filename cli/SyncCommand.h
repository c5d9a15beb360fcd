// tavrine-sync as a function: one synchronisation run from a command line, and its exit status.
#pragma once

#include "core/settings/PrivilegedRun.h"
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"

#include <ostream>
#include <string>
#include <vector>

namespace tavrine {

// What the executable hands to the command.
struct CommandContext {
    std::string programName;    // in messages and --help
    std::string programFolder;  // where the window program keeps its settings file and logs
    Clock& clock;               // the clock the run reads and sets
    std::ostream& out;          // the result (UTF-8)
    std::ostream& err;          // errors
    std::string extraHelp = {}; // appended to --help
    HardwareClock* hardwareClock = nullptr; // set after an adjustment, where there is one
    // Set for a copy with more rights than its user: the ports and the receiver's zone come
    // from the administrator's file, never from the user's settings or options.
    std::optional<PrivilegedSetup> privileged = std::nullopt;
    // How the port's line is treated (where the kernel describes it, the adapter made fast).
    SerialLineOptions line = {};
};

// Parses `arguments` (without the program name), runs TimeGetSet once with the settings file
// and options, prints the result and returns the exit status (see ExitStatus.h).
int runSyncCommand(const std::vector<std::string>& arguments, CommandContext& context);

} // namespace tavrine
