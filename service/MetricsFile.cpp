/*
 * Gathers figures from run to run in memory and renders them as Prometheus text. record folds one
 * run's result into the members and then publishes the whole of text(), so the feed and log
 * states, which are merely stored when told, reach the file with the next record. Counts start
 * with the object, as nothing is read back from the file. A gauge whose value is not known yet is
 * left out, not written as zero.
 */
#include "service/MetricsFile.h"

#include "core/settings/AtomicFileWrite.h"

#include <cstdio>

namespace tavrine {
namespace {

// Nine significant digits, not decimals: 1234.5678912 becomes 1234.56789.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Seconds since 1970 to the millisecond: nine digits would round them to tens of seconds.
std::string timestamp(double unixSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", unixSeconds);
    return text;
}

// A label value as the text format wants it: backslash and quote escaped. The receiver's bytes
// are untrusted and need not be UTF-8: anything but printable ASCII becomes '?'.
std::string labelValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A quote or backslash gets its escape here and then passes the next line as printable.
        // Bytes from 0x80 become '?' whether char is signed (they are negative, below 0x20) or
        // not. So does a newline, which would otherwise end the sample's line early.
        if (c == '\\' || c == '"') out += '\\';
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out;
}

void metric(std::string& out, const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

bool succeeded(const CommandResult& result) {
    // A conversion error outweighs the outcome: such a run does not move the last success forward.
    return !result.conversionError && (result.report.outcome == RunOutcome::Adjusted ||
                                       result.report.outcome == RunOutcome::Answered);
}

} // namespace

std::string MetricsFile::record(const CommandResult& result, const std::string& outcome,
                                SysTime now) {
    ++runsByOutcome_[outcome];
    const double nowSeconds = static_cast<double>(toUnixNs(now)) / 1e9;
    lastRunUnixSeconds_ = nowSeconds;
    // A run without a reading leaves the older offset standing, as the gauge tells of the last
    // reading and not of the last run.
    if (const auto offset = result.differenceSeconds()) lastOffsetSeconds_ = offset;
    if (succeeded(result)) lastSuccessUnixSeconds_ = nowSeconds;
    if (!result.report.clockStatusLine.empty()) receiverStatus_ = result.report.clockStatusLine;
    // Comes after all updates, so the file shows this run too. When it fails, the members keep
    // what was counted and the next record writes it.
    return publishFileContent(path_, text(), 0644);
}

std::string MetricsFile::text() const {
    std::string out;
    metric(out, "tavrine_runs_total", "counter",
           "Runs since the service started or last read its settings, by outcome.");
    for (const auto& [outcome, count] : runsByOutcome_)
        out += "tavrine_runs_total{outcome=\"" + labelValue(outcome) + "\"} " +
               std::to_string(count) + "\n";
    metric(out, "tavrine_run_failures_total", "counter",
           "Runs that neither set the clock nor read the receiver.");
    // Summed anew from the outcome counts, so the two metrics cannot drift apart: adjusted 5,
    // answered 2 and two other outcomes of 1 and 3 give 4.
    long long failures = 0;
    for (const auto& [outcome, count] : runsByOutcome_)
        if (outcome != "adjusted" && outcome != "answered") failures += count;
    out += "tavrine_run_failures_total " + std::to_string(failures) + "\n";
    metric(out, "tavrine_log_write_failures_total", "counter",
           "Log events that could not be written (a full disk, a file size limit).");
    out += "tavrine_log_write_failures_total " + std::to_string(logWriteFailures_) + "\n";
    if (lastOffsetSeconds_) {
        metric(out, "tavrine_last_offset_seconds", "gauge",
               "Receiver time minus PC time at the last reading (positive: the PC was behind).");
        out += "tavrine_last_offset_seconds " + number(*lastOffsetSeconds_) + "\n";
    }
    if (lastRunUnixSeconds_) {
        metric(out, "tavrine_last_run_timestamp_seconds", "gauge", "When the last run ended.");
        out += "tavrine_last_run_timestamp_seconds " + timestamp(*lastRunUnixSeconds_) + "\n";
    }
    if (lastSuccessUnixSeconds_) {
        metric(out, "tavrine_last_success_timestamp_seconds", "gauge",
               "When the last run that set the clock or read the receiver ended.");
        out +=
            "tavrine_last_success_timestamp_seconds " + timestamp(*lastSuccessUnixSeconds_) + "\n";
    }
    if (!receiverStatus_.empty()) {
        metric(out, "tavrine_receiver_status_info", "gauge",
               "The receiver's status reply at the last run that got one.");
        out += "tavrine_receiver_status_info{status=\"" + labelValue(receiverStatus_) + "\"} 1\n";
    }
    // Three states: none writes nothing, an empty reason writes 0, and any other text writes 1 and
    // the reason as a label.
    if (feedStopped_) {
        metric(out, "tavrine_feed_stopped", "gauge",
               "1 while the feed writes to a server no more (its segment changed hands), else 0.");
        out += "tavrine_feed_stopped " + std::string(feedStopped_->empty() ? "0" : "1") + "\n";
        if (!feedStopped_->empty()) {
            metric(out, "tavrine_feed_stopped_info", "gauge", "Why the feed stopped.");
            out += "tavrine_feed_stopped_info{reason=\"" + labelValue(*feedStopped_) + "\"} 1\n";
        }
    }
    return out;
}

} // namespace tavrine
