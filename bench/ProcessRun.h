// Synchronisation runs as a user gets them: the program as a process of its own against the
// receiver simulator as another process at normal priority, over a pseudo-terminal.
#pragma once

#include "bench/AlignmentRun.h"

#include <string>

namespace tavrine::bench {

struct ProcessPaths {
    std::string receiverSim; // tavrine-receiver-sim
    std::string syncSim;     // tavrine-sync-sim: the command over a simulated clock
    std::string baselineRun; // tavrine-bench-baseline-run: one run the original's way
};

// `runs` runs of `mode`, each a new process, with the PC clock `pcOffsetSeconds` off the
// receiver. CPU is the whole process's (user and system), wall its lifetime.
ModeResult runProcessMode(BenchMode mode, int runs, double pcOffsetSeconds,
                          const ProcessPaths& paths);

} // namespace tavrine::bench
