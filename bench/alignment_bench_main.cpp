// Measures how well a synchronisation run lands on the receiver's second boundary, and what CPU
// it costs, for the original's way and ours. Prints a report; the targets are only a verdict.
#include "bench/AlignmentReport.h"
#include "bench/AlignmentRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The PC clock starts this far behind the receiver before each run, so every run corrects it.
constexpr double PcOffsetSeconds = -0.3;

struct Options {
    int runs = 20;
    bool sequential = false;
    bool baseline = true;
    bool ours = true;
};

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: tavrine-bench-alignment [--runs N] [--sequential] [--mode M]\n"
                      "  --runs N      synchronisation runs per mode (default 20, about 5 s each)\n"
                      "  --sequential  run the modes one after the other instead of side by side\n"
                      "  --mode M      baseline, ours or both (default both)\n");
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long runs = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || runs < 1 || runs > 10000) return false;
            options.runs = static_cast<int>(runs);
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

std::string loadAverage() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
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

    ModeResult baseline{BenchMode::Baseline, {}, {}};
    ModeResult ours{BenchMode::Ours, {}, {}};
    const auto runBaseline = [&] {
        if (options.baseline)
            baseline = runAlignmentMode(BenchMode::Baseline, options.runs, PcOffsetSeconds);
    };
    const auto runOurs = [&] {
        if (options.ours) ours = runAlignmentMode(BenchMode::Ours, options.runs, PcOffsetSeconds);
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
    if (options.baseline && options.ours) printComparison(stdout, baselineSummary, oursSummary);
    // A report, not a test: only a mode that could not run at all is a failure.
    return baseline.failure.empty() && ours.failure.empty() ? 0 : 1;
}
