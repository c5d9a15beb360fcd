#include "core/history/LogHistory.h"

#include "core/history/LogRecords.h"
#include "core/system/Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tavrine {
namespace {

// How much of a file is read at a time.
constexpr std::size_t ReadChunkBytes = 64 * 1024;

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

struct LogFile {
    std::filesystem::path path;
    int day = 0; // yymmdd, as its name gives it: the files' order
    bool csv = false;
    std::uintmax_t size = 0;
    std::uintmax_t readBytes = 0; // what the byte limit leaves of it
};

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The plain files <prefix>yymmdd.log and <prefix>yymmdd.csv in `folder`, oldest day first.
std::vector<LogFile> logFilesIn(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<LogFile> files;
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return files;
    for (const auto& entry : entries) {
        const std::string name = utf8Of(entry.path().filename());
        if (name.size() != prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view day = std::string_view(name).substr(prefix.size(), 6);
        const std::string_view extension = std::string_view(name).substr(prefix.size() + 6);
        if (!isDigits(day) || (extension != ".log" && extension != ".csv")) continue;
        // A link to a device or a FIFO is no log: only plain files are opened.
        if (!entry.is_regular_file(ec)) continue;
        const std::uintmax_t size = entry.file_size(ec);
        if (ec) continue;
        files.push_back({entry.path(), std::stoi(std::string(day)), extension == ".csv", size});
    }
    std::sort(files.begin(), files.end(),
              [](const LogFile& a, const LogFile& b) { return a.day < b.day; });
    return files;
}

// A day as the files' names order it: yymmdd in the years 2000 to 2099, the days before and
// after those before and after every name.
int nameDayOf(DateTime day) {
    const LocalTime t = decodeDateTime(day);
    if (t.year < 2000) return -1;
    if (t.year > 2099) return 1000000;
    return (t.year - 2000) * 10000 + t.month * 100 + t.day;
}

// The files that may hold runs of `period`: those of its days, and those of the last day
// before it, whose runs go on until the next file's day.
std::vector<LogFile> filesOfPeriod(std::vector<LogFile> files, const HistoryPeriod& period) {
    if (period.from && period.to && period.from->days > period.to->days) return {};
    const int first = period.from ? nameDayOf(*period.from) : -1;
    const int last = period.to ? nameDayOf(*period.to) : 1000000;
    int lastBefore = -1;
    for (const LogFile& file : files)
        if (file.day < first) lastBefore = file.day;
    std::erase_if(files, [&](const LogFile& file) {
        return file.day != lastBefore && (file.day < first || file.day > last);
    });
    return files;
}

// Gives the newest files their bytes first; returns how many older ones got none.
int shareBytes(std::vector<LogFile>& files) {
    std::size_t budget = MaxLogHistoryBytes;
    int leftOut = 0;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        file->readBytes = std::min<std::uintmax_t>(file->size, budget);
        budget -= file->readBytes;
        if (file->readBytes == 0 && file->size > 0) ++leftOut;
    }
    std::erase_if(files, [](const LogFile& file) { return file.readBytes == 0 && file.size > 0; });
    return leftOut;
}

// Reads up to `file.readBytes` of the file; false when it cannot be opened.
bool readLogFile(const LogFile& file, LogRecordReader& reader) {
    std::ifstream in(file.path, std::ios::binary);
    if (!in) return false;
    std::string chunk(ReadChunkBytes, '\0');
    for (std::uintmax_t left = file.readBytes; left > 0;) {
        in.read(chunk.data(),
                static_cast<std::streamsize>(std::min<std::uintmax_t>(left, chunk.size())));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        reader.feed(std::string_view(chunk).substr(0, got));
        left -= got;
    }
    reader.finish(file.readBytes < file.size);
    return true;
}

} // namespace

void readLogContent(std::string_view content, bool csv, LogHistory& history) {
    const RunSink keep = [&](HistoryRun&& run) { history.runs.push_back(std::move(run)); };
    LogRecordReader reader(csv, {}, history, keep);
    reader.feed(content);
    reader.finish();
}

void orderRuns(LogHistory& history) {
    std::stable_sort(
        history.runs.begin(), history.runs.end(),
        [](const HistoryRun& a, const HistoryRun& b) { return a.time.days < b.time.days; });
}

std::string logFolderOf(const std::string& logBase) {
    const std::filesystem::path base = pathFromUtf8(logBase);
    return base.has_parent_path() ? utf8Of(base.parent_path()) : ".";
}

void scanLogHistory(const std::string& logBase, const HistoryPeriod& period, LogHistory& history,
                    const RunSink& onRun) {
    const std::filesystem::path base = pathFromUtf8(logBase);
    const std::filesystem::path folder = base.has_parent_path() ? base.parent_path() : ".";
    std::vector<LogFile> files = filesOfPeriod(logFilesIn(folder, utf8Of(base.filename())), period);
    history.filesLeftOut += shareBytes(files);
    for (const LogFile& file : files) {
        LogRecordReader reader(file.csv, period, history, onRun);
        if (readLogFile(file, reader)) ++history.filesRead;
    }
}

LogHistory readLogHistory(const std::string& logBase, const HistoryPeriod& period) {
    LogHistory history;
    scanLogHistory(logBase, period, history,
                   [&](HistoryRun&& run) { history.runs.push_back(std::move(run)); });
    orderRuns(history);
    return history;
}

} // namespace tavrine
