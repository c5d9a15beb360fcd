/*
 * Turns a list of runs into counts and an estimate of the PC clock's drift. estimateClockDrift
 * pairs neighbouring adjusted runs and hands the pairs to fitLine, which tries to part the drift
 * from a constant share; where that finds no usable line, the median of the pairs' own rates
 * stands in. The runs must come in time order, since a pair's length is the difference between
 * neighbours' stamps.
 */
#include "core/history/HistorySummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace tavrine {
namespace {

struct Pair {
    double seconds;    // since the previous adjustment
    double adjustment; // this one
};

// Needs at least one value, and takes a copy because nth_element reorders it. With an even count
// the lower middle is the largest value before the upper one: {4, 1, 3, 2} gives 3 and 2, so 2.5.
double median(std::vector<double> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    double value = values[middle];
    if (values.size() % 2 == 0)
        value = (value + *std::max_element(values.begin(), values.begin() + middle)) / 2;
    return value;
}

// Groups of pairs whose distances lie within a factor 1.25 of each other.
constexpr double GroupFactor = 1.25;
constexpr std::size_t MinGroupPairs = 3;
// Longer pairs belong to the PC being off or asleep, when another clock keeps the time.
constexpr double LongestUsualDistance = 4;
// The groups' distances must differ this much for their line to mean anything.
constexpr double MinDistanceSpread = 1.5;

// The median distance and median adjustment of a group, with its number of pairs as weight.
struct Group {
    double seconds;
    double adjustment;
    double weight;
};

// Adjustment = -rate × seconds - constant, fitted through the groups' medians, each weighted by
// its number of pairs. Empty when the groups do not spread far enough.
std::optional<ClockDrift> fitLine(const std::vector<Pair>& pairs) {
    std::vector<double> distances;
    for (const Pair& p : pairs)
        distances.push_back(p.seconds);
    const double usual = median(distances);
    std::map<long, std::vector<Pair>> byDistance;
    // The rounded logarithm to base 1.25 is the group's key: 3600 s gives 36.7, so 37, and 7200 s
    // gives 39.8, so 40. Distances are at least MinDriftPairSeconds here, which keeps the
    // logarithm defined.
    for (const Pair& p : pairs)
        if (p.seconds <= usual * LongestUsualDistance)
            byDistance[std::lround(std::log(p.seconds) / std::log(GroupFactor))].push_back(p);

    std::vector<Group> groups;
    int used = 0;
    for (const auto& [key, members] : byDistance) {
        // With three pairs or more, one odd adjustment cannot become the group's median.
        if (members.size() < MinGroupPairs) continue;
        std::vector<double> seconds, adjustments;
        for (const Pair& p : members) {
            seconds.push_back(p.seconds);
            adjustments.push_back(p.adjustment);
        }
        groups.push_back({median(seconds), median(adjustments), double(members.size())});
        used += static_cast<int>(members.size());
    }
    if (groups.size() < 2) return std::nullopt;
    auto [shortest, longest] =
        std::minmax_element(groups.begin(), groups.end(),
                            [](const Group& a, const Group& b) { return a.seconds < b.seconds; });
    // Medians of 3600 s and 4500 s are refused (factor 1.25), 3600 s and 7200 s pass. The spread
    // also keeps the variance below above zero, so the division by it is defined.
    if (longest->seconds < shortest->seconds * MinDistanceSpread) return std::nullopt;

    double weights = 0, meanSeconds = 0, meanAdjustment = 0;
    for (const Group& g : groups) {
        weights += g.weight;
        meanSeconds += g.weight * g.seconds;
        meanAdjustment += g.weight * g.adjustment;
    }
    meanSeconds /= weights;
    meanAdjustment /= weights;
    double covariance = 0, variance = 0;
    for (const Group& g : groups) {
        covariance += g.weight * (g.seconds - meanSeconds) * (g.adjustment - meanAdjustment);
        variance += g.weight * (g.seconds - meanSeconds) * (g.seconds - meanSeconds);
    }
    // The slope is negated because an adjustment undoes the drift. Medians of -0.110 s at 3600 s
    // and -0.210 s at 7200 s give a rate of 0.1 / 3600, about 27.8 ppm or 2.4 s gained per day.
    const double rate = -covariance / variance;
    ClockDrift drift{rate * 86400.0, rate * 1e6, used, true, 0};
    // The line passes through the weighted means, so what the rate leaves over there is the
    // constant: in the same example 0.110 - 0.100 = 0.010 s.
    drift.constantSeconds = -(meanAdjustment + rate * meanSeconds);
    return drift;
}

} // namespace

std::optional<ClockDrift> estimateClockDrift(const std::vector<HistoryRun>& runs) {
    std::vector<Pair> pairs;
    const HistoryRun* previous = nullptr;
    for (const HistoryRun& run : runs) {
        // Runs that did not set the clock are passed over, so the next pair spans the whole time
        // in which the drift built up.
        if (run.result != RunResult::Adjusted) continue;
        if (previous != nullptr) {
            const double seconds = (run.time.days - previous->time.days) * 86400.0;
            if (seconds >= MinDriftPairSeconds) pairs.push_back({seconds, run.adjustmentSeconds});
        }
        // Moves on even when the pair was too short to keep, since that adjustment reset the clock
        // too. Adjustments at 0, 30 and 3630 s leave one pair, of 3600 s.
        previous = &run;
    }
    if (pairs.empty()) return std::nullopt;
    if (auto fitted = fitLine(pairs)) return fitted;

    // A positive adjustment moved the clock forward: it had lost that much.
    std::vector<double> rates;
    for (const Pair& p : pairs)
        rates.push_back(-p.adjustment / p.seconds);
    // The whole adjustment counts as drift here: -0.144 s after 3600 s is a rate of 0.00004, that
    // is 3.456 s per day or 40 ppm.
    const double rate = median(rates);
    return ClockDrift{rate * 86400.0, rate * 1e6, static_cast<int>(pairs.size()), false, 0};
}

HistorySummary summariseHistory(const std::vector<HistoryRun>& runs) {
    HistorySummary summary;
    for (const HistoryRun& run : runs) {
        ++summary.runs;
        switch (run.result) {
        case RunResult::Adjusted:
            ++summary.adjusted;
            break;
        case RunResult::NotAdjusted:
            ++summary.notAdjusted;
            break;
        case RunResult::Failed:
            ++summary.failed;
            break;
        }
    }
    if (summary.runs > 0) summary.failedShare = static_cast<double>(summary.failed) / summary.runs;
    summary.drift = estimateClockDrift(runs);
    return summary;
}

// The word carries the direction, so the seconds are printed without a sign while the ppm keep
// theirs: -1.5 s per day reads "loses 1.500 s/day (-17.4 ppm)".
std::string driftText(const ClockDrift& drift) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %.3f s/day (%+.1f ppm)",
                  drift.secondsPerDay < 0 ? "loses" : "gains", std::fabs(drift.secondsPerDay),
                  drift.ppm);
    return text;
}

} // namespace tavrine
