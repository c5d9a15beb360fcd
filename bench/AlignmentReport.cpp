/*
 * Turns the measured runs of a benchmark mode into figures and prints them with a verdict.
 * summarise reduces a ModeResult to a ModeSummary, which the print functions then read;
 * printModeReport and printOutliers also go back to the single runs. Statistics over no values
 * come out as 0.0, so the verdicts check separately that there was something to measure. Nothing
 * is kept between calls, and a missed target changes only the printed text.
 */
#include "bench/AlignmentReport.h"

#include <algorithm>
#include <cmath>

namespace tavrine::bench {
namespace {

// Targets for our alignment; printed as a verdict, never enforced.
constexpr double TargetMedianAbsErrorMs = 0.2;
constexpr double TargetMaxAbsErrorMs = 2.0;
constexpr int TargetMinimumSets = 20;
constexpr double TargetCpuPercent = 2.0;

const char* metOrMissed(bool met) {
    return met ? "met" : "MISSED";
}

// A zero for ours is printed in words, since the ratio would divide by it.
void printRatio(std::FILE* out, const char* what, double baseline, double ours) {
    if (ours > 0.0)
        std::fprintf(out, "  %-16s %.1fx (baseline %.4g, ours %.4g)\n", what, baseline / ours,
                     baseline, ours);
    else
        std::fprintf(out, "  %-16s ours is 0 (baseline %.4g)\n", what, baseline);
}

// Where the time went in runs far off the median, so that a missed target can be traced.
void printOutliers(std::FILE* out, const ModeResult& result, const ModeSummary& s) {
    // The floor of 1 ms keeps small scatter out of the list when the median is tiny: a median of
    // 0.2 ms gives a threshold of 1 ms, one of 0.8 ms gives 1.6 ms.
    const double threshold = std::max(1.0, 2.0 * s.medianAbsErrorMs);
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        const RunSample& run = result.runs[i];
        // Runs without a set have no error to judge; printModeReport lists them itself.
        if (!run.clockSet || std::fabs(run.errorMs) <= threshold) continue;
        std::fprintf(out,
                     "  run %zu: error %+.3f ms; simulator's byte %.1f us after its boundary; set "
                     "%+.3f ms after reply + 1 s, %.1f us after the run's last clock read",
                     i + 1, run.errorMs, run.replyLagUs, run.setAfterReplyMs,
                     run.setAfterLastReadUs);
        // Ours adds its own lateness to the value set, so what is left is how late the reading
        // thread saw the first byte.
        if (result.mode == BenchMode::Ours)
            std::fprintf(out, "; first byte seen %.1f us after it was written",
                         -run.errorMs * 1e3 - run.replyLagUs - run.setAfterLastReadUs);
        std::fprintf(out, "\n");
    }
}

} // namespace

// Takes its own copy because it sorts, so the caller's order survives. An even count averages the
// middle two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double nearestRankPercentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Ranks count from 1: for 30 values and 0.95, 28.5 rounds up to rank 29, which is index 28.
    // The clamp below keeps a fraction of 0 at the smallest value and one above 1 at the largest.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

ModeSummary summarise(const ModeResult& result) {
    ModeSummary s;
    std::vector<double> errors, absErrors, absAfterByte, cpu, wall, setAfter, lag;
    double cpuTotal = 0.0, wallTotal = 0.0;
    for (const auto& run : result.runs) {
        ++s.runs;
        // CPU and wall time are taken from each run, also from one that set nothing; the error
        // figures further down cover only runs with a set.
        cpu.push_back(run.wallMs > 0 ? 100.0 * run.cpuMs / run.wallMs : 0.0);
        wall.push_back(run.wallMs);
        cpuTotal += run.cpuMs;
        wallTotal += run.wallMs;
        if (!run.clockSet) continue;
        ++s.sets;
        errors.push_back(run.errorMs);
        absErrors.push_back(std::fabs(run.errorMs));
        // The lag is in microseconds and the error in milliseconds. A byte written late leaves the
        // clock behind by as much, so adding the lag removes that share: an error of -0.4 ms with
        // a lag of 300 us leaves 0.1 ms.
        absAfterByte.push_back(std::fabs(run.errorMs + run.replyLagUs / 1e3));
        setAfter.push_back(run.setAfterReplyMs);
        lag.push_back(run.replyLagUs);
    }
    s.medianAbsErrorMs = median(absErrors);
    s.p95AbsErrorMs = nearestRankPercentile(absErrors, 0.95);
    // max_element on an empty list returns its end, which must not be dereferenced, hence the
    // test.
    s.maxAbsErrorMs =
        absErrors.empty() ? 0.0 : *std::max_element(absErrors.begin(), absErrors.end());
    s.medianErrorMs = median(errors);
    s.medianAbsErrorAfterByteMs = median(absAfterByte);
    s.maxAbsErrorAfterByteMs =
        absAfterByte.empty() ? 0.0 : *std::max_element(absAfterByte.begin(), absAfterByte.end());
    s.medianCpuPercent = median(cpu);
    // Weighted by run length, unlike the median: 10 ms of 1000 and 90 ms of 3000 give a median of
    // 2 % but 2.5 % here.
    s.totalCpuPercent = wallTotal > 0 ? 100.0 * cpuTotal / wallTotal : 0.0;
    s.medianWallMs = median(wall);
    s.medianSetAfterReplyMs = median(setAfter);
    s.medianReplyLagUs = median(lag);
    return s;
}

void printModeReport(std::FILE* out, const ModeResult& result, const ModeSummary& s) {
    std::fprintf(out, "== %s (%s) ==\n", modeName(result.mode), modeDescription(result.mode));
    // A mode that failed is reported by its reason alone; runs measured before the failure are not
    // printed.
    if (!result.failure.empty()) {
        std::fprintf(out, "  could not run: %s\n", result.failure.c_str());
        return;
    }
    std::fprintf(out, "  runs %d, clock set in %d\n", s.runs, s.sets);
    std::fprintf(out, "  errors (ms, value set - receiver time at the set):");
    int column = 0;
    for (const auto& run : result.runs) {
        // Breaks the line before runs 1, 11, 21 and so on. The text for a run without a set is as
        // wide as a formatted error, which keeps the columns aligned.
        if (column++ % 10 == 0) std::fprintf(out, "\n   ");
        if (run.clockSet)
            std::fprintf(out, " %+8.3f", run.errorMs);
        else
            std::fprintf(out, "   no-set");
    }
    std::fprintf(out, "\n");
    for (std::size_t i = 0; i < result.runs.size(); ++i)
        if (!result.runs[i].clockSet)
            std::fprintf(out, "  run %zu set nothing; last status: %s\n", i + 1,
                         result.runs[i].lastStatus.c_str());
    if (!result.processes) printOutliers(out, result, s);
    std::fprintf(out,
                 "  |error| median %.3f ms, p95 %.3f ms, max %.3f ms; signed median %+.3f ms\n",
                 s.medianAbsErrorMs, s.p95AbsErrorMs, s.maxAbsErrorMs, s.medianErrorMs);
    // Runs as processes end their report in this branch, without the figure for the set against
    // the reply.
    if (result.processes) {
        std::fprintf(out,
                     "  against the simulator's actual first byte (its own lateness taken out): "
                     "|error| median %.3f ms, max %.3f ms; simulator late median %.1f us\n",
                     s.medianAbsErrorAfterByteMs, s.maxAbsErrorAfterByteMs, s.medianReplyLagUs);
        std::fprintf(out,
                     "  CPU per run (the whole process): median %.3f %% of its wall time (all runs "
                     "%.3f %%), wall median %.0f ms\n",
                     s.medianCpuPercent, s.totalCpuPercent, s.medianWallMs);
        return;
    }
    std::fprintf(
        out, "  against the simulator's actual first byte: |error| median %.3f ms, max %.3f ms\n",
        s.medianAbsErrorAfterByteMs, s.maxAbsErrorAfterByteMs);
    std::fprintf(
        out, "  CPU per run: median %.3f %% of wall time (all runs %.3f %%), wall median %.0f ms\n",
        s.medianCpuPercent, s.totalCpuPercent, s.medianWallMs);
    std::fprintf(out,
                 "  diagnostics: set - (reply first byte + 1 s) median %+.3f ms; simulator's first "
                 "byte after its boundary median %.1f us\n",
                 s.medianSetAfterReplyMs, s.medianReplyLagUs);
}

void printComparison(std::FILE* out, const ModeSummary& baseline, const ModeSummary& ours) {
    std::fprintf(out, "== baseline / ours ==\n");
    printRatio(out, "median |error|", baseline.medianAbsErrorMs, ours.medianAbsErrorMs);
    printRatio(out, "median CPU %", baseline.medianCpuPercent, ours.medianCpuPercent);
    // With no sets the median and maximum are 0.0 and would pass as perfect, so at least one set
    // is required.
    const bool medianMet = ours.sets > 0 && ours.medianAbsErrorMs <= TargetMedianAbsErrorMs;
    const bool maxMet = ours.sets > 0 && ours.maxAbsErrorMs <= TargetMaxAbsErrorMs;
    const bool countMet = ours.sets >= TargetMinimumSets;
    // Both CPU figures must be within the target. The verdict prints the larger of the two, so
    // that the number shown is the one that decides: 1.5 % and 2.4 % print as 2.4 and miss.
    const bool cpuMet = ours.runs > 0 && ours.totalCpuPercent <= TargetCpuPercent &&
                        ours.medianCpuPercent <= TargetCpuPercent;
    std::fprintf(out,
                 "verdict (ours): median |error| %.3f ms <= %.1f ms %s; max |error| %.3f ms <= "
                 "%.0f ms %s; sets %d >= %d %s; CPU %.3f %% <= %.0f %% %s => %s\n",
                 ours.medianAbsErrorMs, TargetMedianAbsErrorMs, metOrMissed(medianMet),
                 ours.maxAbsErrorMs, TargetMaxAbsErrorMs, metOrMissed(maxMet), ours.sets,
                 TargetMinimumSets, metOrMissed(countMet),
                 std::max(ours.totalCpuPercent, ours.medianCpuPercent), TargetCpuPercent,
                 metOrMissed(cpuMet),
                 medianMet && maxMet && countMet && cpuMet ? "all targets met" : "targets missed");
}

void printFloor(std::FILE* out, const std::vector<double>& delaysMs) {
    // The helpers sort copies of their own and the maximum needs no order, so this copy stays in
    // the order given. No samples print as zeros.
    std::vector<double> sorted = delaysMs;
    std::fprintf(out,
                 "== floor: one byte through a pseudo-terminal to another process that slept "
                 "0.2-0.8 s ==\n  samples %zu; delay median %.3f ms, p95 %.3f ms, max %.3f ms\n",
                 sorted.size(), median(sorted), nearestRankPercentile(sorted, 0.95),
                 sorted.empty() ? 0.0 : *std::max_element(sorted.begin(), sorted.end()));
}

void printProcessVerdict(std::FILE* out, const ModeSummary& baseline, const ModeSummary& ours,
                         double floorMedianMs, bool loaded) {
    std::fprintf(out, "== ratios ==\n");
    // Without a floor figure there is no ratio to print, and the floor target further down counts
    // as missed.
    if (floorMedianMs > 0)
        std::fprintf(out, "  ours / floor (median |error|): %.2f (ours %.3f ms, floor %.3f ms)\n",
                     ours.medianAbsErrorMs / floorMedianMs, ours.medianAbsErrorMs, floorMedianMs);
    if (baseline.sets > 0) {
        printRatio(out, "baseline / ours, median |error|", baseline.medianAbsErrorMs,
                   ours.medianAbsErrorMs);
        printRatio(out, "baseline / ours, median CPU %", baseline.medianCpuPercent,
                   ours.medianCpuPercent);
    }
    // The limit on the worst error is doubled for runs under load; the other limits stay the same.
    const double maxTarget = loaded ? 2.0 : 1.0;
    // A floor median of 0.1 ms allows ours up to 0.15 ms.
    const bool floorMet = floorMedianMs > 0 && ours.medianAbsErrorMs <= 1.5 * floorMedianMs;
    const bool p95Met = ours.sets > 0 && ours.p95AbsErrorMs <= 0.5;
    const bool maxMet = ours.sets > 0 && ours.maxAbsErrorMs <= maxTarget;
    // Judged by the median alone, whereas printComparison also holds the total to its target.
    const bool cpuMet = ours.runs > 0 && ours.medianCpuPercent <= 0.5;
    // A baseline without sets counts as met, so that it cannot spoil the overall verdict, and is
    // printed as not run. Otherwise ours at 0.15 ms needs a baseline of at least 7.5 ms.
    const bool baselineMet =
        baseline.sets == 0 || baseline.medianAbsErrorMs >= 50 * ours.medianAbsErrorMs;
    std::fprintf(out,
                 "verdict (ours%s): median <= 1.5 x floor %s; p95 %.3f <= 0.5 ms %s; max %.3f <= "
                 "%.0f ms %s; CPU %.3f %% <= 0.5 %% %s; >= 50 x better than baseline %s => %s\n",
                 loaded ? ", loaded" : "", metOrMissed(floorMet), ours.p95AbsErrorMs,
                 metOrMissed(p95Met), ours.maxAbsErrorMs, maxTarget, metOrMissed(maxMet),
                 ours.medianCpuPercent, metOrMissed(cpuMet),
                 baseline.sets == 0 ? "(not run)" : metOrMissed(baselineMet),
                 floorMet && p95Met && maxMet && cpuMet && baselineMet ? "all targets met"
                                                                       : "targets missed");
}

} // namespace tavrine::bench
