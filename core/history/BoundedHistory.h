// A history gathered from runs as they are read, in memory that does not grow with them but by
// a few bytes a run: every run counts towards the summary, and of the runs themselves an even
// share is kept.
#pragma once

#include "core/history/HistorySummary.h"
#include "core/history/LogHistory.h"

#include <cstddef>
#include <vector>

namespace tavrine {

class BoundedHistory {
public:
    // Keeps at most `maxRuns` runs in the end, and while gathering at most twice that many and
    // twice `maxTextBytes` of their texts.
    BoundedHistory(std::size_t maxRuns, std::size_t maxTextBytes);

    void add(HistoryRun&& run);

    // The summary of every run added. `history`'s runs become the share kept, in time order,
    // spread evenly over them, and its runsLeftOut counts the others.
    HistorySummary finish(LogHistory& history);

private:
    void halve();

    std::size_t maxRuns_;
    std::size_t maxTextBytes_;
    std::vector<RunMark> marks_;
    std::vector<HistoryRun> kept_; // every stride_-th run added
    std::size_t keptTextBytes_ = 0;
    std::size_t stride_ = 1;
};

} // namespace tavrine
