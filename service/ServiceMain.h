// tavrined as a function: its command line, its start and its life until a stop request.
#pragma once

#include "core/settings/PrivilegedRun.h"
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tavrine {

struct ServiceContext {
    std::string programName;
    Clock& clock;
    std::ostream& out;
    std::ostream& err; // the journal's
    // The real service: ports only from a file that only root may change, serial hardware
    // only. Empty for the simulated build.
    bool privileged = true;
    // Set after every set of the clock; none for the simulated build.
    HardwareClock* hardwareClock = nullptr;
    std::string extraHelp = {};
};

// Parses `arguments` (without the program name) and serves until SIGTERM; the exit status.
int runService(const std::vector<std::string>& arguments, ServiceContext& context);

} // namespace tavrine
