#include "core/history/HistorySummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

struct Pair {
    double seconds;    // since the previous adjustment
    double adjustment; // this one
};

// Of values in any order (which it changes).
double median(std::vector<double>& values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    double value = values[middle];
    if (values.size() % 2 == 0)
        value = (value + *std::max_element(values.begin(), values.begin() + middle)) / 2;
    return value;
}

// Of pairs sorted by their distance.
double medianDistance(std::vector<Pair>::const_iterator begin,
                      std::vector<Pair>::const_iterator end) {
    const auto middle = begin + (end - begin) / 2;
    return (end - begin) % 2 ? middle->seconds : (middle->seconds + (middle - 1)->seconds) / 2;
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

long groupOf(double seconds) {
    return std::lround(std::log(seconds) / std::log(GroupFactor));
}

// Adjustment = -rate × seconds - constant, fitted through the groups' medians, each weighted by
// its number of pairs. Empty when the groups do not spread far enough. Sorts the pairs by their
// distance; years of runs hold many, so no copy of them is made.
std::optional<ClockDrift> fitLine(std::vector<Pair>& pairs) {
    std::sort(pairs.begin(), pairs.end(),
              [](const Pair& a, const Pair& b) { return a.seconds < b.seconds; });
    const double usual = medianDistance(pairs.begin(), pairs.end());
    const auto usualEnd =
        std::upper_bound(pairs.begin(), pairs.end(), usual * LongestUsualDistance,
                         [](double seconds, const Pair& p) { return seconds < p.seconds; });
    std::vector<Group> groups;
    std::vector<double> adjustments;
    int used = 0;
    for (auto begin = pairs.begin(), end = begin; begin != usualEnd; begin = end) {
        const long group = groupOf(begin->seconds);
        end = std::find_if(begin, usualEnd,
                           [&](const Pair& p) { return groupOf(p.seconds) != group; });
        const auto members = static_cast<std::size_t>(end - begin);
        if (members < MinGroupPairs) continue;
        adjustments.clear();
        for (auto p = begin; p != end; ++p)
            adjustments.push_back(p->adjustment);
        groups.push_back({medianDistance(begin, end), median(adjustments), double(members)});
        used += static_cast<int>(members);
    }
    if (groups.size() < 2) return std::nullopt;
    auto [shortest, longest] =
        std::minmax_element(groups.begin(), groups.end(),
                            [](const Group& a, const Group& b) { return a.seconds < b.seconds; });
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
    const double rate = -covariance / variance;
    ClockDrift drift{rate * 86400.0, rate * 1e6, used, true, 0};
    drift.constantSeconds = -(meanAdjustment + rate * meanSeconds);
    return drift;
}

} // namespace

std::optional<ClockDrift> estimateClockDrift(const std::vector<RunMark>& runs) {
    std::vector<Pair> pairs;
    pairs.reserve(runs.size());
    const RunMark* previous = nullptr;
    for (const RunMark& run : runs) {
        if (run.result != RunResult::Adjusted) continue;
        if (previous != nullptr) {
            const double seconds = (run.days - previous->days) * 86400.0;
            if (seconds >= MinDriftPairSeconds) pairs.push_back({seconds, run.adjustmentSeconds});
        }
        previous = &run;
    }
    if (pairs.empty()) return std::nullopt;
    if (auto fitted = fitLine(pairs)) return fitted;

    // A positive adjustment moved the clock forward: it had lost that much.
    std::vector<double> rates;
    for (const Pair& p : pairs)
        rates.push_back(-p.adjustment / p.seconds);
    const double rate = median(rates);
    return ClockDrift{rate * 86400.0, rate * 1e6, static_cast<int>(pairs.size()), false, 0};
}

HistorySummary summariseHistory(const std::vector<HistoryRun>& runs) {
    return summariseMarks(std::vector<RunMark>(runs.begin(), runs.end()));
}

HistorySummary summariseMarks(std::vector<RunMark> runs) {
    // Runs of one time count alike whatever their order: no stable sort's buffer.
    std::sort(runs.begin(), runs.end(),
              [](const RunMark& a, const RunMark& b) { return a.days < b.days; });
    HistorySummary summary;
    std::vector<double> adjustments; // of the day
    for (const RunMark& run : runs) {
        // The whole days of a date-time value are its date, before 1899 too.
        const double day = std::trunc(run.days);
        if (summary.days.empty() || summary.days.back().day.days != day) {
            if (!adjustments.empty()) summary.days.back().medianAdjustment = median(adjustments);
            adjustments.clear();
            summary.days.emplace_back().day = DateTime{day};
        }
        HistoryDay& today = summary.days.back();
        ++summary.runs;
        ++today.runs;
        switch (run.result) {
        case RunResult::Adjusted:
            ++summary.adjusted;
            ++today.adjusted;
            adjustments.push_back(run.adjustmentSeconds);
            break;
        case RunResult::NotAdjusted:
            ++summary.notAdjusted;
            ++today.notAdjusted;
            break;
        case RunResult::Failed:
            ++summary.failed;
            ++today.failed;
            break;
        }
    }
    if (!adjustments.empty()) summary.days.back().medianAdjustment = median(adjustments);
    if (summary.runs > 0) {
        summary.failedShare = static_cast<double>(summary.failed) / summary.runs;
        summary.first = DateTime{runs.front().days};
        summary.last = DateTime{runs.back().days};
    }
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
