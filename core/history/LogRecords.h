// One log file's records read back as runs, a piece of the file at a time: text-log lines or CSV
// rows, a record cut short (by a full disk) skipped and the whole record glued to it read.
#pragma once

#include "core/history/LogHistory.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrine {

// No record the program writes comes near this; of a longer line only its last this many bytes
// are read (where a whole record glued to the rest would lie).
constexpr std::size_t MaxLogLineBytes = 8192;

// Takes one file's bytes (CP932, CR LF or LF line ends) as they are read. Hands each run of
// `period` to `onRun`, the "[Error]" lines of one run (one after another, within two seconds)
// joined into one, and counts the lines left out in `counts` (with the latest "[Line]" line).
class LogRecordReader {
public:
    LogRecordReader(bool csv, const HistoryPeriod& period, LogHistory& counts,
                    const RunSink& onRun);
    void feed(std::string_view bytes);
    // The end of the file: its last line counts also without a line end, unless the file was
    // `cut` at a limit (that line is then only part of one, which might pass for another).
    void finish(bool cut = false);

private:
    void line(std::string_view line);
    void record(std::string_view record);
    void take(HistoryRun&& run);
    void flushFailure();

    bool csv_;
    const HistoryPeriod& period_;
    LogHistory& counts_;
    const RunSink& onRun_;
    std::string partial_;               // a line whose end has not come yet
    std::optional<HistoryRun> failure_; // a failed run whose next "[Error]" may follow
};

} // namespace tavrine
