// Repeated synchronisation runs of one alignment mode against its own receiver simulator.
#pragma once

#include <string>
#include <vector>

namespace tavrine::bench {

enum class BenchMode {
    // Tick in 15.625 ms steps, busy event pump, set when the tick passes the reply's + 1000.
    Baseline,
    // The real clock, a sleeping event pump, set against the reply's boot-clock time stamp.
    Ours,
};

const char* modeName(BenchMode mode);
const char* modeDescription(BenchMode mode);

// What one run measured.
struct RunSample {
    bool clockSet = false;
    double errorMs = 0.0; // value set minus the receiver's time at that instant
    double setAfterReplyMs =
        0.0;                 // set instant minus (reply's first byte + 1 s), both on the boot clock
    double replyLagUs = 0.0; // the simulator's first-byte write after its own boundary
    double setAfterLastReadUs = 0.0; // set call after the run's last clock read
    double cpuMs = 0.0;              // this thread's CPU time during the run
    double wallMs = 0.0;
    std::string lastStatus; // the run's last status text, to tell why a run set nothing
};

struct ModeResult {
    BenchMode mode = BenchMode::Ours;
    std::vector<RunSample> runs;
    std::string failure; // set when the mode could not be run at all
    // Each run was a process of its own: only the set, CPU and wall time are known.
    bool processes = false;
};

// Runs `runs` synchronisations with the PC clock `pcOffsetSeconds` off the receiver before each.
// Reports progress on standard error. Never changes the machine's clock.
ModeResult runAlignmentMode(BenchMode mode, int runs, double pcOffsetSeconds);

} // namespace tavrine::bench
