#include "core/log/EventLog.h"

#include "core/log/LogFileAppend.h"
#include "core/log/LogFormat.h"
#include "core/rtl/DateTimeText.h"
#include "core/system/AnsiText.h"
#include "core/system/ExecutablePath.h"
#include "core/system/TimeZones.h"

#include <algorithm>

namespace tavrine {

std::string EventLog::recordFor(std::string message) {
    std::string stamp = logTimeStamp(localDateTime(clock_.now()));
    if (!CsvLog) return logTextLine(stamp, message);

    std::string row;
    if (message.find(AdjustTimeTag) != std::string::npos) {
        message.erase(0, message.find('(') + 1); // nothing when there is no "("
        auto close = message.find(')');
        LastAdjustText = (close == std::string::npos || close < 1) ? std::string{}
                                                                   : message.substr(0, close - 1);
        std::replace(LastAdjustText.begin(), LastAdjustText.end(), DecimalSeparator, '.');
        if (!RecordTemperature) row = stamp + "," + LastAdjustText + ",-99,-99";
    }
    if (message.find(TemperatureTag) != std::string::npos) {
        // Drops everything up to the end of the tag and its blank; without the blank that is
        // the tag's length, as the original counted.
        auto tag = message.find(taggedEvent(TemperatureTag, ""));
        std::size_t drop = (tag == std::string::npos ? 0 : tag + 1) + TemperatureTag.size();
        message.erase(0, std::min(drop, message.size()));
        row = stamp + "," + LastAdjustText + "," + message;
    }
    return row;
}

void EventLog::WriteLog(const std::string& message) {
    if (LogFileName.empty()) return;
    std::string record = recordFor(message);
    // An event that writes nothing still creates the file, as opening it for appending does.
    const std::string problem = appendToLogFile(
        LogFileName, record.empty() ? std::string{} : toAnsi(record) + std::string(LogLineEnd));
    outcome_->latestFailed = !problem.empty();
    if (problem.empty()) return;
    ++outcome_->failures;
    outcome_->failure = LogFileName + ": " + problem;
}

std::string logNotWrittenText(const LogWriteOutcome& outcome) {
    return "log not written (" + std::to_string(outcome.failures) +
           (outcome.failures == 1 ? " event): " : " events): ") + outcome.failure;
}

std::string logFileNameFor(const std::string& executablePath, DateTime startDate, bool csv) {
    return changeFileExt(executablePath, "") + yymmdd(startDate) + (csv ? ".csv" : ".log");
}

} // namespace tavrine
