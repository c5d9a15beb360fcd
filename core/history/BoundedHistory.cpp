#include "core/history/BoundedHistory.h"

#include <algorithm>

namespace tavrine {

BoundedHistory::BoundedHistory(std::size_t maxRuns, std::size_t maxTextBytes)
    : maxRuns_(std::max<std::size_t>(maxRuns, 1)), maxTextBytes_(maxTextBytes) {}

void BoundedHistory::add(HistoryRun&& run) {
    const bool keep = marks_.size() % stride_ == 0;
    marks_.emplace_back(run);
    if (!keep) return;
    keptTextBytes_ += run.text.size();
    kept_.push_back(std::move(run));
    if (kept_.size() > 2 * maxRuns_ || keptTextBytes_ > 2 * maxTextBytes_) halve();
}

// Every other run kept goes: those kept are every 2 × stride_-th run added.
void BoundedHistory::halve() {
    std::size_t to = 0;
    keptTextBytes_ = 0;
    for (std::size_t from = 0; from < kept_.size(); from += 2) {
        keptTextBytes_ += kept_[from].text.size();
        kept_[to++] = std::move(kept_[from]);
    }
    kept_.resize(to);
    stride_ *= 2;
}

HistorySummary BoundedHistory::finish(LogHistory& history) {
    std::stable_sort(kept_.begin(), kept_.end(), [](const HistoryRun& a, const HistoryRun& b) {
        return a.time.days < b.time.days;
    });
    history.runs.clear();
    const std::size_t count = std::min(kept_.size(), maxRuns_);
    // The first and the last kept, and evenly between.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = count == 1 ? 0 : i * (kept_.size() - 1) / (count - 1);
        history.runs.push_back(std::move(kept_[at]));
    }
    history.runsLeftOut += static_cast<int>(marks_.size() - history.runs.size());
    kept_ = {};
    return summariseMarks(std::move(marks_));
}

} // namespace tavrine
