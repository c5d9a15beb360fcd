// Measures how well a synchronisation run lands on the receiver's second boundary, and what CPU
// it costs, for the original's way and ours. By default each run is a process of its own and the
// receiver simulator another, at normal priority, as a user's program and receiver are; the
// floor of what any program can see on this machine is measured in the same run. Prints a
// report; the targets are only a verdict.
#include "bench/AlignmentReport.h"
#include "bench/AlignmentRun.h"
#include "bench/BenchProcesses.h"
#include "bench/FloorProbe.h"
#include "bench/ProcessRun.h"

#include <atomic>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The PC clock starts this far behind the receiver before each run, so every run corrects it.
constexpr double PcOffsetSeconds = -0.3;

struct Options {
    int runs = 50;
    bool sequential = false;
    bool baseline = true;
    bool ours = true;
    bool inProcess = false;
    bool load = false;
    int floorSamples = 50;
};

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tavrine-bench-alignment [--runs N] [--sequential] [--mode M] [--load]\n"
                 "                               [--in-process] [--floor N]\n"
                 "  --runs N      synchronisation runs per mode (default 50, 5-7 s each)\n"
                 "  --sequential  run the modes one after the other instead of side by side\n"
                 "  --mode M      baseline, ours or both (default both)\n"
                 "  --load        keep every CPU busy with threads at normal priority meanwhile\n"
                 "  --in-process  the older variant: runs and the simulator as threads of this\n"
                 "                process, the simulator at real-time priority where allowed\n"
                 "                (friendlier than what a user gets)\n"
                 "  --floor N     samples of the floor probe (default 50; 0: none)\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long runs = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || runs < 1 || runs > 10000) return false;
            options.runs = static_cast<int>(runs);
        } else if (std::strcmp(argv[i], "--in-process") == 0) {
            options.inProcess = true;
        } else if (std::strcmp(argv[i], "--load") == 0) {
            options.load = true;
        } else if (std::strcmp(argv[i], "--floor") == 0 && i + 1 < argc) {
            options.floorSamples = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--sequential") == 0) {
            options.sequential = true;
        } else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) {
            const std::string mode = argv[++i];
            if (mode != "baseline" && mode != "ours" && mode != "both") return false;
            options.baseline = mode != "ours";
            options.ours = mode != "baseline";
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tavrine::bench;
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage(stderr);
        return 2;
    }

    const bool both = options.baseline && options.ours;
    std::printf("alignment benchmark: %d runs per mode, %s, PC clock %+.1f s off before each run\n",
                options.runs,
                !both                ? "one mode"
                : options.sequential ? "modes one after the other"
                                     : "modes side by side",
                PcOffsetSeconds);
    std::printf("load average before: %s; %u CPUs\n", loadAverage().c_str(),
                std::thread::hardware_concurrency());
    std::fflush(stdout);

    std::printf("%s%s\n",
                options.inProcess ? "in process: runs and simulator are threads of this process"
                                  : "each run a process of its own; the simulator another, at "
                                    "normal priority",
                options.load ? "; every CPU kept busy meanwhile" : "");
    BusyLoad load(options.load);
    const ProcessPaths paths{TAVRINE_RECEIVER_SIM_PATH, TAVRINE_SYNC_SIM_PATH,
                             TAVRINE_BASELINE_RUN_PATH};
    const auto runMode = [&](BenchMode mode) {
        return options.inProcess ? runAlignmentMode(mode, options.runs, PcOffsetSeconds)
                                 : runProcessMode(mode, options.runs, PcOffsetSeconds, paths);
    };
    std::vector<double> floor;
    if (!options.inProcess && options.floorSamples > 0)
        floor = measureFloorMs(options.floorSamples);

    ModeResult baseline{BenchMode::Baseline, {}, {}};
    ModeResult ours{BenchMode::Ours, {}, {}};
    const auto runBaseline = [&] {
        if (options.baseline) baseline = runMode(BenchMode::Baseline);
    };
    const auto runOurs = [&] {
        if (options.ours) ours = runMode(BenchMode::Ours);
    };
    if (options.sequential) {
        runBaseline();
        runOurs();
    } else {
        // Each thread owns its simulator, port, state and host; CPU time is per thread.
        std::thread baselineThread(runBaseline);
        std::thread oursThread(runOurs);
        baselineThread.join();
        oursThread.join();
    }

    std::printf("load average after: %s\n", loadAverage().c_str());
    const ModeSummary baselineSummary = summarise(baseline);
    const ModeSummary oursSummary = summarise(ours);
    if (options.baseline) printModeReport(stdout, baseline, baselineSummary);
    if (options.ours) printModeReport(stdout, ours, oursSummary);
    if (options.inProcess) {
        if (options.baseline && options.ours) printComparison(stdout, baselineSummary, oursSummary);
    } else {
        if (!floor.empty()) printFloor(stdout, floor);
        if (options.ours)
            printProcessVerdict(stdout, baselineSummary, oursSummary,
                                floor.empty() ? 0.0 : median(floor), options.load);
    }
    // A report, not a test: only a mode that could not run at all is a failure.
    return baseline.failure.empty() && ours.failure.empty() ? 0 : 1;
}
