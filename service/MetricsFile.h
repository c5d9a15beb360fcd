// The service's figures for monitoring, as a Prometheus text file that node exporter's
// textfile collector reads: replaced whole after every run, readable by other users (0644).
#pragma once

#include "core/report/CommandResult.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tavrine {

class MetricsFile {
public:
    explicit MetricsFile(std::string path) : path_(std::move(path)) {}

    // Counts the run (`outcome`: its JSON word) and rewrites the file at `now`. Empty on
    // success, else why the file could not be written.
    std::string record(const CommandResult& result, const std::string& outcome, SysTime now);
    // A feeding service's: why the feed stopped writing to a server (empty: the samples go),
    // for the next record.
    void feedState(std::string stopped) { feedStopped_ = std::move(stopped); }
    // The log's appends that failed so far, for the next record.
    void logState(std::uint64_t writeFailures) { logWriteFailures_ = writeFailures; }

    // The file's content as it stands.
    std::string text() const;

private:
    std::string path_;
    std::map<std::string, long long> runsByOutcome_;
    std::optional<double> lastOffsetSeconds_;
    std::optional<double> lastSuccessUnixSeconds_;
    std::optional<double> lastRunUnixSeconds_;
    std::string receiverStatus_;
    std::optional<std::string> feedStopped_; // none: the service does not feed
    std::uint64_t logWriteFailures_ = 0;
};

} // namespace tavrine
