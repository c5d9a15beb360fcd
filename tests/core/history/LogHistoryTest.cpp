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
#include <filesystem>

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
                                  "; 1 older log file left out (the history reads the newest 16 "
                                  "MiB of logs).");
}

} // namespace
} // namespace tavrine
