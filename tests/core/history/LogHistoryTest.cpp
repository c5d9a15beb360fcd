// Reading the program's own logs back as the history of its runs: what counts as a run, what is
// skipped, which files are read, and that nothing a log holds can crash or hang the reader.
#include "core/history/LogHistory.h"

#include "core/history/HistoryText.h"
#include "core/rtl/DateTimeText.h"
#include "core/system/AnsiText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace tavrine {
namespace {

using test::TempDir;
using test::writeFile;

struct LineCase {
    const char* line;
    bool csv;
    // Expected: "" for a line that is no run, else "<result> <adjustment>".
    const char* run;
    bool skipped; // counted as not of a log's form
};

std::string describe(const HistoryRun& run) {
    const char* names[] = {"adjusted", "not-adjusted", "failed"};
    std::string text = names[static_cast<int>(run.result)];
    if (run.result == RunResult::Adjusted) {
        char number[32];
        std::snprintf(number, sizeof number, " %.4f", run.adjustmentSeconds);
        text += number;
    }
    return text;
}

TEST(LogHistoryLines, EachLineIsARunAnotherEventOrSkipped) {
    const LineCase cases[] = {
        {"[2026/12/15 09:13:46] [AdjustTime] (42.4994s) JJY adjusted", false, "adjusted 42.4994",
         false},
        {"[2026/12/15 09:13:46] [AdjustTime] (-0.1441s) JJY adjusted ** Caution! **", false,
         "adjusted -0.1441", false},
        // A German locale writes the text log's decimal mark as ",".
        {"[2026/12/15 09:13:46] [AdjustTime] (-0,1441s) JJY adjusted", false, "adjusted -0.1441",
         false},
        {"[2026/12/15 09:13:46] [AdjustTime] (3s) JJY adjusted", false, "adjusted 3.0000", false},
        {"[2026/12/15 09:13:46] [Don't Adjust] RadioClock Time:2026/12/15 11:13:47", false,
         "not-adjusted", false},
        {"[2026/12/15 09:13:46] [Error] Communication Error", false, "failed", false},
        {"[2026/12/15 09:13:46] ON Line", false, "", false},
        {"[2026/12/15 09:13:46] [Hint] the receiver is 2 hours ahead", false, "", false},
        {"[2026/12/15 09:13:46] [Temperature] 25.0,24.5", false, "", false},
        // Not of the form: no run, counted as skipped.
        {"[2026/02/30 09:13:46] [Error] Communication Error", false, "", true},
        {"[2026/12/15 24:00:00] [Error] Communication Error", false, "", true},
        {"[2026-12-15 09:13:46] [Error] Communication Error", false, "", true},
        {"[2026/12/15 09:13:46][Error] no blank", false, "", false},
        {"garbage \x01\x02\xff", false, "", true},
        {"[", false, "", true},
        // A stamped line with a broken adjustment is a line of the log, but no run.
        {"[2026/12/15 09:13:46] [AdjustTime] (1e5s) JJY adjusted", false, "", false},
        {"[2026/12/15 09:13:46] [AdjustTime] (--1s)", false, "", false},
        {"[2026/12/15 09:13:46] [AdjustTime] (0..1s)", false, "", false},
        {"[2026/12/15 09:13:46] [AdjustTime] (.5s)", false, "", false},
        {"[2026/12/15 09:13:46] [AdjustTime] (nan", false, "", false},
        {"[2026/12/15 09:13:46] [AdjustTime] (99999999999999999999999999999999999s)", false, "",
         false},
        // CSV rows: adjustments only.
        {"2026/12/15 09:13:46,0.0123,-99,-99", true, "adjusted 0.0123", false},
        {"2026/12/15 09:13:46,-1.5,25.0,24.5", true, "adjusted -1.5000", false},
        // A row from before the CSV mark was fixed to ".", under a German locale.
        {"2026/12/15 09:13:46,42,4996,-99,-99", true, "adjusted 42.4996", false},
        {"2026/12/15 09:13:46,-0,25,-99,-99", true, "adjusted -0.2500", false},
        // A temperature row before any adjustment has an empty second field.
        {"2026/12/15 09:13:46,,25.0,24.5", true, "", true},
        {"2026/12/15 09:13:46,0.0123", true, "", true},
        {"2026/12/15,0.0123,-99,-99", true, "", true},
        {"[2026/12/15 09:13:46] [AdjustTime] (0.0123s) JJY adjusted", true, "", true},
    };
    for (const LineCase& c : cases) {
        LogHistory history;
        readLogContent(std::string(c.line) + "\r\n", c.csv, history);
        std::string got = history.runs.empty() ? "" : describe(history.runs.front());
        EXPECT_EQ(got, c.run) << c.line;
        EXPECT_LE(history.runs.size(), 1u) << c.line;
        EXPECT_EQ(history.linesSkipped, c.skipped ? 1 : 0) << c.line;
    }
}

TEST(LogHistoryLines, TextsComeBackAsUtf8AndLinesMayEndInLfOrNothing) {
    LogHistory history;
    readLogContent(toAnsi("[2026/12/15 09:13:46] [Error] 電波時計と通信できません。\n"
                          "[2026/12/15 10:13:46] [AdjustTime] (0.1s) JJY adjusted"),
                   false, history);
    ASSERT_EQ(history.runs.size(), 2u);
    EXPECT_EQ(history.runs[0].text, "[Error] 電波時計と通信できません。");
    EXPECT_EQ(logTimeStamp(history.runs[1].time), "2026/12/15 10:13:46");
}

// The port's line as the latest "[Line]" line tells it, whatever order files and lines came in;
// such lines are part of the log and no run.
TEST(LogHistoryLines, TheLatestLineOfThePortsPathIsKept) {
    LogHistory history;
    readLogContent("[2026/12/15 10:00:00] [Line] USB adapter (ftdi_sio), latency timer 16 ms\r\n"
                   "[2026/12/15 10:00:01] [AdjustTime] (0.1s) JJY adjusted\r\n"
                   "[2026/12/14 10:00:00] [Line] UART 16550A, receive trigger 8 bytes\r\n",
                   false, history);
    EXPECT_EQ(history.linePath, "USB adapter (ftdi_sio), latency timer 16 ms");
    EXPECT_EQ(logTimeStamp(history.linePathTime), "2026/12/15 10:00:00");
    EXPECT_EQ(history.runs.size(), 1u);
    EXPECT_EQ(history.linesSkipped, 0);
    const std::vector<std::string> lines =
        historySummaryLines(history, summariseHistory(history.runs), "/logs");
    EXPECT_EQ(lines.back(), "Port's line (as of 2026/12/15 10:00:00): USB adapter (ftdi_sio), "
                            "latency timer 16 ms.");
}

// A run that fails may write two "[Error]" lines; a later run's error is a run of its own.
TEST(LogHistoryLines, ErrorLinesOfOneRunJoinAndRunsComeInTimeOrder) {
    LogHistory history;
    readLogContent("[2026/12/15 10:00:05] [Error] Communication Error\r\n"
                   "[2026/12/15 09:00:00] [Error] a\r\n"
                   "[2026/12/15 09:00:01] [Error] b\r\n"
                   "[2026/12/15 09:30:00] [AdjustTime] (0.1s) JJY adjusted\r\n",
                   false, history);
    orderRuns(history);
    ASSERT_EQ(history.runs.size(), 3u);
    EXPECT_EQ(history.runs[0].text, "[Error] a / [Error] b");
    EXPECT_EQ(history.runs[1].result, RunResult::Adjusted);
    EXPECT_EQ(history.runs[2].text, "[Error] Communication Error");
}

struct TornCase {
    std::string content;
    bool csv;
    const char* runs; // each run described, joined by "; "
    int skipped;
};

std::string describeAll(const std::vector<HistoryRun>& runs) {
    std::string all;
    for (const HistoryRun& run : runs)
        all += (all.empty() ? "" : "; ") + describe(run) + " " + logTimeStamp(run.time);
    return all;
}

// A record cut short by a full disk leaves its first bytes without a line end; the next record,
// written whole, follows them on the same line and is read, the torn piece counted as skipped.
TEST(LogHistoryLines, ARecordGluedToOneCutShortIsRead) {
    using namespace std::string_literals;
    const TornCase cases[] = {
        {"[2026/12/15 09:1[2026/12/15 10:13:46] [AdjustTime] (0.1s) JJY adjusted\r\n", false,
         "adjusted 0.1000 2026/12/15 10:13:46", 1},
        // Cut after its stamp, or within its event, the piece would pass for another line.
        {"[2026/12/15 09:13:46] [AdjustT[2026/12/15 10:13:46] [AdjustTime] (0.1s) JJY adjusted\n",
         false, "adjusted 0.1000 2026/12/15 10:13:46", 1},
        {"[2026/12/15 09:13:46] [Error] Commu[2026/12/15 10:13:46] [AdjustTime] (0.1s) x\r\n",
         false, "adjusted 0.1000 2026/12/15 10:13:46", 1},
        {"[2026/12/15 09:13:46] [AdjustTime] (0.2s) JJY adj[2026/12/15 10:13:46] [Don't Adjust] "
         "RadioClock Time:2026/12/15 12:13:47\r\n",
         false, "not-adjusted 2026/12/15 10:13:46", 1},
        // Torn again and again before one was written whole.
        {"[2026/12/15 09:13:46] [Er[2026/12/15 09:23:46] [Error] Com[2026/12/15 10:13:46] [Error] "
         "Communication Error\r\n",
         false, "failed 2026/12/15 10:13:46", 2},
        // Cut between its CR and LF: whole but for the line feed.
        {"[2026/12/15 09:13:46] [AdjustTime] (0.2s) JJY adjusted\r[2026/12/15 10:13:46] "
         "[AdjustTime] (0.1s) JJY adjusted\r\n",
         false, "adjusted 0.2000 2026/12/15 09:13:46; adjusted 0.1000 2026/12/15 10:13:46", 0},
        // Whole lines around a torn one; a file's last record cut short (stamped, so part of the
        // log, but no run).
        {"[2026/12/15 08:00:00] [AdjustTime] (0.3s) JJY adjusted\r\n"
         "[2026/12/15 09:13:46] [AdjustTime] (0.2[2026/12/15 10:13:46] [AdjustTime] (0.1s) x\r\n"
         "[2026/12/15 11:00:00] [AdjustTime] (0.4",
         false, "adjusted 0.3000 2026/12/15 08:00:00; adjusted 0.1000 2026/12/15 10:13:46", 1},
        {"2026/12/15 09:13:46,0.02026/12/15 10:13:46,0.0123,-99,-99\r\n", true,
         "adjusted 0.0123 2026/12/15 10:13:46", 1},
        // What a file system may leave of the lost bytes: zeros.
        {"2026/12/1\0\0\0"s
         "2026/12/15 10:13:46,0.0123,25.0,24.5\r\n",
         true, "adjusted 0.0123 2026/12/15 10:13:46", 1},
        {"2026/12/15 09:13:46,0.0123,-99,-992026/12/15 10:13:46,-0.5,-99,-99\n", true,
         "adjusted -0.5000 2026/12/15 10:13:46", 1},
        // A time stamp inside an event is no record's start.
        {"[2026/12/15 09:13:46] [Don't Adjust] RadioClock Time:2026/12/15 11:13:47\r\n", false,
         "not-adjusted 2026/12/15 09:13:46", 0},
    };
    for (const TornCase& c : cases) {
        LogHistory history;
        readLogContent(c.content, c.csv, history);
        EXPECT_EQ(describeAll(history.runs), c.runs) << c.content;
        EXPECT_EQ(history.linesSkipped, c.skipped) << c.content;
    }
}

// As the disk left it: the service's day with a record torn in its middle and at its end, read
// through the files as every history reads them.
TEST(LogHistoryFiles, AFileWithTornRecordsKeepsEveryWholeOne) {
    TempDir dir;
    writeFile(dir.file("tavrine261215.log"),
              "[2026/12/15 09:00:00] [AdjustTime] (0.1s) JJY adjusted\r\n"
              "[2026/12/15 09:10:00] [AdjustTi"
              "[2026/12/15 09:20:00] [AdjustTime] (0.2s) JJY adjusted\r\n"
              "[2026/12/15 09:30:00] [Error] Communication Error\r\n"
              "[2026/12/15 09:40:0");
    writeFile(dir.file("tavrine261216.csv"), "2026/12/16 09:00:00,0.3,-99,-99\r\n"
                                             "2026/12/16 09:10:00,0.4"
                                             "2026/12/16 09:20:00,0.5,-99,-99\r\n");
    const LogHistory history = readLogHistory(dir.file("tavrine"));
    EXPECT_EQ(describeAll(history.runs),
              "adjusted 0.1000 2026/12/15 09:00:00; adjusted 0.2000 2026/12/15 09:20:00; failed "
              "2026/12/15 09:30:00; adjusted 0.3000 2026/12/16 09:00:00; adjusted 0.5000 "
              "2026/12/16 09:20:00");
    EXPECT_EQ(history.linesSkipped, 3);
}

// A file is read a piece at a time: lines across the pieces' edges count once, and a line far
// longer than any record is read only where a whole record glued to it would lie.
TEST(LogHistoryFiles, LinesAcrossReadsAndOverlongLines) {
    TempDir dir;
    std::string content;
    int written = 0;
    for (int i = 0; content.size() < 300 * 1024; ++i, ++written) {
        char line[128];
        std::snprintf(line, sizeof line, "[2026/12/15 %02d:%02d:%02d] [AdjustTime] (0.%ds) %*s\r\n",
                      i / 3600, i / 60 % 60, i % 60, i, i % 50, "x");
        content += line;
    }
    content += std::string(1024 * 1024, 'x') + "[2026/12/16 09:00:00] [Error] disk full\r\n";
    content += std::string(1024 * 1024, '[') + "\r\n";
    writeFile(dir.file("tavrine261215.log"), content);
    const LogHistory history = readLogHistory(dir.file("tavrine"));
    ASSERT_EQ(history.runs.size(), static_cast<std::size_t>(written + 1));
    EXPECT_EQ(describe(history.runs.back()), "failed");
    EXPECT_EQ(history.runs.back().text, "[Error] disk full");
    EXPECT_EQ(history.linesSkipped, 2);
}

struct PeriodCase {
    const char* from; // "yyyy-mm-dd" or ""
    const char* to;
    int filesRead;
    const char* runs; // the runs' days, "mmdd" joined by " "
};

std::optional<DateTime> dayOf(const char* text) {
    int year, month, day;
    if (std::sscanf(text, "%d-%d-%d", &year, &month, &day) != 3) return std::nullopt;
    return encodeDateTime(year, month, day, 0, 0, 0);
}

// A period's history reads the files of its days and the last one before them, whose runs go
// on until the next file's day; no other.
TEST(LogHistoryFiles, APeriodReadsOnlyTheFilesThatMayHoldItsRuns) {
    TempDir dir;
    auto runOn = [](int day, int hour) {
        char line[80];
        std::snprintf(line, sizeof line, "[2026/12/%02d %02d:00:00] [AdjustTime] (0.1s) x\r\n", day,
                      hour);
        return std::string(line);
    };
    // The program started on the 1st and ran until the 4th, and so on.
    writeFile(dir.file("tavrine261201.log"), runOn(1, 9) + runOn(2, 9) + runOn(3, 9));
    writeFile(dir.file("tavrine261204.log"), runOn(4, 9));
    writeFile(dir.file("tavrine261205.csv"), "2026/12/05 09:00:00,0.1,-99,-99\r\n"
                                             "2026/12/06 09:00:00,0.1,-99,-99\r\n");
    writeFile(dir.file("tavrine261205.log"), runOn(5, 10));
    writeFile(dir.file("tavrine261210.log"), runOn(10, 9));
    const PeriodCase cases[] = {
        {"", "", 5, "1201 1202 1203 1204 1205 1205 1206 1210"},
        {"2026-12-02", "2026-12-02", 1, "1202"},
        {"2026-12-04", "2026-12-05", 4, "1204 1205 1205"},
        {"2026-12-06", "", 3, "1206 1210"},
        {"", "2026-12-03", 1, "1201 1202 1203"},
        {"2026-12-08", "2026-12-09", 2, ""},
        {"2026-12-20", "", 1, ""},
        {"2026-12-05", "2026-12-04", 0, ""},
        {"1999-12-31", "2026-12-01", 1, "1201"},
        {"2100-01-01", "", 1, ""},
    };
    for (const PeriodCase& c : cases) {
        const LogHistory history =
            readLogHistory(dir.file("tavrine"), {dayOf(c.from), dayOf(c.to)});
        std::string days;
        for (const HistoryRun& run : history.runs)
            days += (days.empty() ? "" : " ") + logTimeStamp(run.time).substr(5, 2) +
                    logTimeStamp(run.time).substr(8, 2);
        EXPECT_EQ(history.filesRead, c.filesRead) << c.from << " to " << c.to;
        EXPECT_EQ(days, c.runs) << c.from << " to " << c.to;
    }
}

TEST(LogHistoryFiles, ReadsEveryDaysLogAndCsvOfTheProgramAndNothingElse) {
    TempDir dir;
    const std::string base = dir.file("tavrine");
    writeFile(dir.file("tavrine261215.log"),
              "[2026/12/15 09:00:00] [AdjustTime] (0.1s) JJY adjusted\r\n");
    writeFile(dir.file("tavrine261216.csv"), "2026/12/16 09:00:00,0.2,-99,-99\r\n");
    writeFile(dir.file("tavrine261214.log"),
              "[2026/12/14 09:00:00] [Don't Adjust] RadioClock Time:x\r\n");
    const char* others[] = {"tavrine-demo261215.log", "tavrine26121.log",  "tavrine261215.log.1",
                            "tavrine261215.txt",      "Tavrine261213.log", "tavrineabcdef.log"};
    for (const char* name : others)
        writeFile(dir.file(name), "[2026/12/13 09:00:00] [Error] not ours\r\n");
    // Neither a folder, nor a FIFO (which would block a read), nor a device is a log.
    std::filesystem::create_directory(dir.file("tavrine261217.log"));
    ASSERT_EQ(::mkfifo(dir.file("tavrine261218.log").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.file("tavrine261219.log"));

    const LogHistory history = readLogHistory(base);
    EXPECT_EQ(history.filesRead, 3);
    ASSERT_EQ(history.runs.size(), 3u);
    EXPECT_EQ(history.runs[0].result, RunResult::NotAdjusted);
    EXPECT_DOUBLE_EQ(history.runs[1].adjustmentSeconds, 0.1);
    EXPECT_DOUBLE_EQ(history.runs[2].adjustmentSeconds, 0.2);
}

TEST(LogHistoryFiles, AMissingFolderIsAnEmptyHistory) {
    const LogHistory history = readLogHistory("/nonexistent/folder/tavrine");
    EXPECT_TRUE(history.runs.empty());
    EXPECT_EQ(history.filesRead, 0);
}

// A log is read up to its limit: one far larger is cut there, not read whole into memory.
TEST(LogHistoryFiles, AHugeFileIsReadOnlyUpToTheLimit) {
    TempDir dir;
    const std::string line = "[2026/12/15 09:00:00] [AdjustTime] (0.1s) JJY adjusted\r\n";
    {
        std::string content;
        while (content.size() < MaxLogHistoryBytes + line.size() * 10)
            content += line;
        writeFile(dir.file("tavrine261215.log"), content);
    }
    const LogHistory history = readLogHistory(dir.file("tavrine"));
    EXPECT_EQ(history.runs.size(), MaxLogHistoryBytes / line.size());
}

// Many large logs together are read only up to the limit too, the newest days first, and the
// summary says that older files were left out.
TEST(LogHistoryFiles, AllLogsTogetherAreReadOnlyUpToTheLimitNewestFirst) {
    TempDir dir;
    auto lineOf = [](int day) {
        return "[2026/12/" + std::to_string(day) +
               " 09:00:00] [AdjustTime] (0.1s) JJY adjusted\r\n";
    };
    const std::size_t lineSize = lineOf(15).size();
    const std::size_t linesPerFile = MaxLogHistoryBytes * 3 / 8 / lineSize;
    for (int day = 12; day <= 15; ++day) {
        std::string content;
        for (std::size_t i = 0; i < linesPerFile; ++i)
            content += lineOf(day);
        writeFile(dir.file("tavrine2612" + std::to_string(day) + ".log"), content);
    }

    const LogHistory history = readLogHistory(dir.file("tavrine"));
    EXPECT_EQ(history.runs.size(), MaxLogHistoryBytes / lineSize);
    EXPECT_EQ(history.filesRead, 3);
    EXPECT_EQ(history.filesLeftOut, 1);
    ASSERT_FALSE(history.runs.empty());
    EXPECT_EQ(logTimeStamp(history.runs.front().time), "2026/12/13 09:00:00");
    EXPECT_EQ(std::count_if(history.runs.begin(), history.runs.end(),
                            [](const HistoryRun& r) {
                                return logTimeStamp(r.time) == "2026/12/15 09:00:00";
                            }),
              static_cast<std::ptrdiff_t>(linesPerFile));
    const std::vector<std::string> summary =
        historySummaryLines(history, summariseHistory(history.runs), dir.path());
    EXPECT_EQ(summary.back(), "Read 3 log files in " + dir.path() +
                                  "; 1 older log file left out (the history reads the newest " +
                                  std::to_string(MaxLogHistoryBytes / (1024 * 1024)) +
                                  " MiB of logs).");
}

} // namespace
} // namespace tavrine
