// Figures of the alignment benchmark: per-mode statistics, the comparison and the verdict.
#pragma once

#include "bench/AlignmentRun.h"

#include <cstdio>
#include <vector>

namespace tavrine::bench {

struct ModeSummary {
    int runs = 0;
    int sets = 0;
    double medianAbsErrorMs = 0.0;
    double p95AbsErrorMs = 0.0; // nearest rank
    double maxAbsErrorMs = 0.0;
    double medianErrorMs = 0.0; // signed: negative means the clock was set behind
    // The same against the instant the simulator's first byte was really written, which leaves
    // out the simulator's own lateness.
    double medianAbsErrorAfterByteMs = 0.0;
    double maxAbsErrorAfterByteMs = 0.0;
    double medianCpuPercent = 0.0;
    double totalCpuPercent = 0.0; // all runs' CPU time over all runs' wall time
    double medianWallMs = 0.0;
    double medianSetAfterReplyMs = 0.0;
    double medianReplyLagUs = 0.0;
};

double median(std::vector<double> values);
// The smallest value with at least `fraction` of the values at or below it.
double nearestRankPercentile(std::vector<double> values, double fraction);

ModeSummary summarise(const ModeResult& result);
void printModeReport(std::FILE* out, const ModeResult& result, const ModeSummary& summary);
// Ratios baseline/ours, and the verdict of ours against its targets.
void printComparison(std::FILE* out, const ModeSummary& baseline, const ModeSummary& ours);

// The floor probe's delays (FloorProbe.h).
void printFloor(std::FILE* out, const std::vector<double>& delaysMs);
// Ratios ours/floor and baseline/ours, and the verdict of runs as processes.
void printProcessVerdict(std::FILE* out, const ModeSummary& baseline, const ModeSummary& ours,
                         double floorMedianMs, bool loaded);

} // namespace tavrine::bench
