// The event log: one file per start date beside the executable, as text lines or CSV rows.
#pragma once

#include "core/rtl/DateTime.h"
#include "core/system/Clock.h"

#include <string>

namespace tavrine {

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

    // Appends one event (UTF-8 text, written as CP932). Every failure is swallowed; a symbolic
    // link, a FIFO or anything else but a plain file at LogFileName is left alone.
    void WriteLog(const std::string& message);

private:
    // The line or row that `message` becomes; empty when it writes nothing.
    std::string recordFor(std::string message);

    const Clock& clock_;
};

// The executable's path without its extension, the start date as yymmdd, ".csv" or ".log".
std::string logFileNameFor(const std::string& executablePath, DateTime startDate, bool csv);

} // namespace tavrine
