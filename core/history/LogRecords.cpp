#include "core/history/LogRecords.h"

#include "core/log/LogFormat.h"
#include "core/system/AnsiText.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tavrine {
namespace {

constexpr double JoinErrorsWithinDays = 2.0 / 86400.0;
constexpr std::size_t StampLength = 19; // "yyyy/mm/dd hh:mm:ss"

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || !isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "yyyy/mm/dd hh:mm:ss" with its fixed separators, a real date and time.
std::optional<DateTime> parseStamp(std::string_view text) {
    if (text.size() != StampLength || text[4] != '/' || text[7] != '/' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (!isValidDate(*year, *month, *day) || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return encodeDateTime(*year, *month, *day, *hour, *minute, *second);
}

// A decimal number as the program writes one: an optional "-", digits, and a decimal mark
// ("." or the "," of many locales) with more digits. Nothing else, and finite.
std::optional<double> parseAdjustment(std::string_view text) {
    std::string plain(text);
    const std::size_t start = !plain.empty() && plain[0] == '-' ? 1 : 0;
    std::size_t marks = 0;
    for (std::size_t i = start; i < plain.size(); ++i) {
        if (plain[i] == ',' || plain[i] == '.') {
            plain[i] = '.';
            if (++marks > 1 || i == start || i + 1 == plain.size()) return std::nullopt;
        } else if (!isDigit(plain[i])) {
            return std::nullopt;
        }
    }
    if (plain.size() == start || plain.size() > 32) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc{} || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "[yyyy/mm/dd hh:mm:ss] event": a run's result, or false for any other line.
bool readTextLine(std::string_view line, HistoryRun& run) {
    const std::optional<LogTextLine> parts = splitLogTextLine(line);
    const std::optional<DateTime> stamp = parts ? parseStamp(parts->stamp) : std::nullopt;
    if (!stamp) return false;
    const std::string_view event = parts->event;
    run.time = *stamp;
    if (const auto adjusted = eventText(event, AdjustTimeTag);
        adjusted && startsWith(*adjusted, "(")) {
        const std::string_view rest = adjusted->substr(1);
        const std::size_t close = rest.find("s)");
        if (close == std::string_view::npos) return false;
        auto seconds = parseAdjustment(rest.substr(0, close));
        if (!seconds) return false;
        run.result = RunResult::Adjusted;
        run.adjustmentSeconds = *seconds;
    } else if (startsWith(event, DontAdjustTag)) {
        run.result = RunResult::NotAdjusted;
    } else if (startsWith(event, ErrorTag)) {
        run.result = RunResult::Failed;
    } else {
        return false;
    }
    run.text = fromAnsi(std::string(event));
    return true;
}

std::vector<std::string_view> splitFields(std::string_view row) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = row.find(',', start);
        fields.push_back(row.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// "stamp,adjustment,temperature..." (one row per adjustment).
bool readCsvRow(std::string_view row, HistoryRun& run) {
    const std::vector<std::string_view> fields = splitFields(row);
    if (fields.size() < 4) return false;
    auto stamp = parseStamp(fields[0]);
    if (!stamp) return false;
    std::string adjustment(fields[1]);
    // Files from before the mark was fixed to "." split a "42,4996" of a German locale in two:
    // then the row has one field too many before its "-99,-99".
    if (fields.size() == 5 && fields[3] == "-99" && fields[4] == "-99")
        adjustment += "." + std::string(fields[2]);
    auto seconds = parseAdjustment(adjustment);
    if (!seconds) return false;
    run.time = *stamp;
    run.result = RunResult::Adjusted;
    run.adjustmentSeconds = *seconds;
    run.text = taggedEvent(AdjustTimeTag, "(" + adjustment + "s)");
    return true;
}

// Where a record begins after `from` within a line: "[stamp]" of a text log, "stamp," of a CSV
// row. A record begins a line, so one further on was glued there to a record cut short.
std::size_t nextRecordStart(std::string_view line, std::size_t from, bool csv) {
    const char mark = csv ? '/' : '[';
    const std::size_t markAt = csv ? 4 : 0; // where the mark lies within a record's start
    const std::size_t closeAt = csv ? StampLength : StampLength + 1;
    for (std::size_t at = line.find(mark, from + markAt); at != std::string_view::npos;
         at = line.find(mark, at + 1)) {
        const std::size_t start = at - markAt;
        const std::size_t stampAt = csv ? start : start + 1;
        if (start + closeAt < line.size() && line[start + closeAt] == (csv ? ',' : ']') &&
            parseStamp(line.substr(stampAt, StampLength)))
            return start;
    }
    return std::string_view::npos;
}

} // namespace

LogRecordReader::LogRecordReader(bool csv, const HistoryPeriod& period, LogHistory& counts,
                                 const RunSink& onRun)
    : csv_(csv), period_(period), counts_(counts), onRun_(onRun) {}

void LogRecordReader::feed(std::string_view bytes) {
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
        if (partial_.empty() || end >= MaxLogLineBytes) {
            line(bytes.substr(0, end));
        } else {
            partial_.append(bytes.substr(0, end));
            line(partial_);
        }
        partial_.clear();
        bytes.remove_prefix(end + 1);
    }
    // Of a line that grows past the limit, its last bytes are kept.
    if (bytes.size() >= MaxLogLineBytes) {
        partial_.assign(bytes.substr(bytes.size() - MaxLogLineBytes));
    } else {
        partial_.append(bytes);
        if (partial_.size() > MaxLogLineBytes) partial_.erase(0, partial_.size() - MaxLogLineBytes);
    }
}

void LogRecordReader::finish(bool cut) {
    if (!cut && !partial_.empty()) line(partial_);
    partial_.clear();
    flushFailure();
}

void LogRecordReader::line(std::string_view line) {
    if (line.size() > MaxLogLineBytes) line.remove_prefix(line.size() - MaxLogLineBytes);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first bytes of a record cut short lack their line end: the next record follows them
    // on the same line. A piece that ends in its CR lost only its line feed.
    std::size_t start = 0;
    for (std::size_t next; (next = nextRecordStart(line, start + 1, csv_)) != std::string::npos;
         start = next) {
        const std::string_view piece = line.substr(start, next - start);
        if (piece.back() == '\r')
            record(piece.substr(0, piece.size() - 1));
        else
            ++counts_.linesSkipped;
    }
    record(line.substr(start));
}

void LogRecordReader::record(std::string_view line) {
    if (line.empty()) return;
    HistoryRun run;
    if (csv_ ? readCsvRow(line, run) : readTextLine(line, run)) {
        take(std::move(run));
        return;
    }
    const std::optional<LogTextLine> parts = csv_ ? std::nullopt : splitLogTextLine(line);
    const std::optional<DateTime> stamp = parts ? parseStamp(parts->stamp) : std::nullopt;
    // A stamped line of another event is part of the log; anything else is not.
    if (!stamp) {
        ++counts_.linesSkipped;
        return;
    }
    const std::optional<std::string_view> path = eventText(parts->event, LineTag);
    if (path && period_.holds(*stamp) && !(stamp->days < counts_.linePathTime.days)) {
        counts_.linePath = fromAnsi(std::string(*path));
        counts_.linePathTime = *stamp;
    }
}

void LogRecordReader::take(HistoryRun&& run) {
    if (failure_ && run.result == RunResult::Failed &&
        std::fabs(run.time.days - failure_->time.days) <= JoinErrorsWithinDays) {
        // However many a broken log holds, the text of one run stays within a line's length.
        if (failure_->text.size() + run.text.size() + 3 <= MaxLogLineBytes)
            failure_->text += " / " + run.text;
        return;
    }
    flushFailure();
    if (run.result == RunResult::Failed)
        failure_ = std::move(run);
    else if (period_.holds(run.time))
        onRun_(std::move(run));
}

void LogRecordReader::flushFailure() {
    if (failure_ && period_.holds(failure_->time)) onRun_(std::move(*failure_));
    failure_.reset();
}

} // namespace tavrine
