#include "core/history/LogHistory.h"

#include "core/log/LogFormat.h"
#include "core/system/AnsiText.h"
#include "core/system/Utf8Path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tavrine {
namespace {

constexpr double JoinErrorsWithinDays = 2.0 / 86400.0;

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
    if (text.size() != 19 || text[4] != '/' || text[7] != '/' || text[10] != ' ' ||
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

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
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

struct LogFile {
    std::filesystem::path path;
    std::string yymmdd; // the day its name gives, which orders the files
    bool csv = false;
};

// The files <prefix>yymmdd.log and <prefix>yymmdd.csv.
std::optional<bool> logFileKind(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    if (!digits(name, prefix.size(), 6)) return std::nullopt;
    const std::string extension = name.substr(prefix.size() + 6);
    if (extension == ".log") return false;
    if (extension == ".csv") return true;
    return std::nullopt;
}

} // namespace

void readLogContent(std::string_view content, bool csv, LogHistory& history) {
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        HistoryRun run;
        if (csv ? readCsvRow(line, run) : readTextLine(line, run)) {
            history.runs.push_back(std::move(run));
            continue;
        }
        const std::optional<LogTextLine> parts = csv ? std::nullopt : splitLogTextLine(line);
        const std::optional<DateTime> stamp = parts ? parseStamp(parts->stamp) : std::nullopt;
        // A stamped line of another event is part of the log; anything else is not.
        if (!stamp) {
            ++history.linesSkipped;
            continue;
        }
        const std::optional<std::string_view> path = eventText(parts->event, LineTag);
        if (path && !(stamp->days < history.linePathTime.days)) {
            history.linePath = fromAnsi(std::string(*path));
            history.linePathTime = *stamp;
        }
    }
}

void orderRuns(LogHistory& history) {
    std::stable_sort(
        history.runs.begin(), history.runs.end(),
        [](const HistoryRun& a, const HistoryRun& b) { return a.time.days < b.time.days; });
    std::vector<HistoryRun> joined;
    joined.reserve(history.runs.size());
    for (HistoryRun& run : history.runs) {
        if (run.result == RunResult::Failed && !joined.empty() &&
            joined.back().result == RunResult::Failed &&
            run.time.days - joined.back().time.days <= JoinErrorsWithinDays) {
            joined.back().text += " / " + run.text;
            continue;
        }
        joined.push_back(std::move(run));
    }
    history.runs = std::move(joined);
}

std::string logFolderOf(const std::string& logBase) {
    const std::filesystem::path base = pathFromUtf8(logBase);
    return base.has_parent_path() ? utf8Of(base.parent_path()) : ".";
}

LogHistory readLogHistory(const std::string& logBase) {
    LogHistory history;
    const std::filesystem::path base = pathFromUtf8(logBase);
    const std::filesystem::path folder = base.has_parent_path() ? base.parent_path() : ".";
    const std::string prefix = utf8Of(base.filename());
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return history;
    std::vector<LogFile> files;
    for (const auto& entry : entries) {
        const std::string name = utf8Of(entry.path().filename());
        const auto csv = logFileKind(name, prefix);
        // A link to a device or a FIFO is no log: only plain files are opened.
        if (!csv || !entry.is_regular_file(ec)) continue;
        files.push_back({entry.path(), name.substr(prefix.size(), 6), *csv});
    }
    std::sort(files.begin(), files.end(),
              [](const LogFile& a, const LogFile& b) { return a.yymmdd > b.yymmdd; });
    std::size_t budget = MaxLogHistoryBytes;
    for (const LogFile& log : files) {
        if (budget == 0) {
            ++history.filesLeftOut;
            continue;
        }
        std::ifstream file(log.path, std::ios::binary);
        const auto size = std::filesystem::file_size(log.path, ec);
        if (!file || ec) continue;
        std::string content(std::min<std::uintmax_t>(size, budget), '\0');
        file.read(content.data(), static_cast<std::streamsize>(content.size()));
        content.resize(static_cast<std::size_t>(file.gcount()));
        // A file cut at the limit ends in part of a line, which might pass for another one.
        if (size > budget) content.resize(content.rfind('\n') + 1);
        // A file cut at the limit has spent it, even when no whole line was left.
        budget = size > budget ? 0 : budget - content.size();
        readLogContent(content, log.csv, history);
        ++history.filesRead;
    }
    orderRuns(history);
    return history;
}

} // namespace tavrine
