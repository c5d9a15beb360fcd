// A history made ready for the History window off the GUI thread: the logs (or the service's
// answer) read, the summary written, each run placed on the time axis and the adjustments'
// scale found, so that the window only has to draw.
#pragma once

#include "app/ServiceHistory.h"
#include "core/history/LogHistory.h"

#include <QString>

#include <string>
#include <vector>

namespace tavrine {

struct PreparedHistory {
    QString summary;              // the summary's lines, or why there is no history
    std::vector<HistoryRun> runs; // in time order
    std::vector<qint64> times;    // each run's place on the time axis: ms since the epoch
    // The adjustments' scale (most of them, and zero), before it is rounded to ticks.
    double scaleLow = -1, scaleHigh = 1;
};

// Reads every day's log at `logBase` (see readLogHistory).
PreparedHistory prepareLogHistory(const std::string& logBase);
// Reads the service's answer to a history request, or says why there is none.
PreparedHistory prepareServiceHistory(const ServiceHistoryReply& reply);
// `text` in place of a summary, and no runs.
PreparedHistory preparedText(const QString& text);

} // namespace tavrine
