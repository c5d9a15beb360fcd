// The event log: one file per start date beside the executable, as text lines or CSV rows.
#pragma once

#include "core/rtl/DateTime.h"
#include "core/system/Clock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tavrine {

// What became of a log's appends, for the programs to say where an administrator looks.
struct LogWriteOutcome {
    std::uint64_t failures = 0; // appends that failed, the events they held lost
    std::string failure;        // the latest that failed: the file, ": ", the system's reason
    bool latestFailed = false;  // the latest append failed

    // The log's problem as it stands: the latest append's failure, empty when it was written.
    std::string problem() const { return latestFailed ? failure : std::string{}; }
};

class EventLog {
public:
    explicit EventLog(const Clock& clock) : clock_(clock) {}

    // Full path of the log file, fixed at start-up; empty until then, and every event is dropped.
    std::string LogFileName;
    // CSV rows instead of text lines; fixed at start-up.
    bool CsvLog = false;
    // Temperature recording; read at every event.
    bool RecordTemperature = false;
    // The adjustment value of the latest "[AdjustTime]" event (CSV only).
    std::string LastAdjustText;
    // The decimal mark of the event texts (the user's); CSV rows always carry ".", so that a row
    // keeps its columns under every locale.
    char DecimalSeparator = '.';

    // Appends one event (UTF-8 text, written as CP932), whole or not at all. A failure is
    // recorded in writeOutcome(), never shown; a symbolic link, a FIFO or anything else but a
    // plain file at LogFileName is left alone.
    void WriteLog(const std::string& message);

    // What became of the appends so far, shared with the copies of this log.
    const LogWriteOutcome& writeOutcome() const { return *outcome_; }
    // Records this log's appends in `other`'s outcome too: two logs that write the same file.
    void shareWriteOutcome(const EventLog& other) { outcome_ = other.outcome_; }

private:
    // The line or row that `message` becomes; empty when it writes nothing.
    std::string recordFor(std::string message);

    const Clock& clock_;
    std::shared_ptr<LogWriteOutcome> outcome_ = std::make_shared<LogWriteOutcome>();
};

// What a program says of appends that failed: "log not written (N events): " and the latest
// failure.
std::string logNotWrittenText(const LogWriteOutcome& outcome);

// The executable's path without its extension, the start date as yymmdd, ".csv" or ".log".
std::string logFileNameFor(const std::string& executablePath, DateTime startDate, bool csv);

} // namespace tavrine
