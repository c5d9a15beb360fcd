/*
 * Drives EventLog against real files in a temporary folder and reads back what reached the disk. A
 * test names the file and the format through public fields, sends event texts through WriteLog,
 * then compares lines whose time stamps the reader has replaced by T, so the expected texts hold
 * whatever the clock says. WriteLog hands no error to its caller, so the tests of failure look at
 * writeOutcome, which a copied log shares with its original.
 */
#include "core/log/EventLog.h"

#include "core/system/FileSizeLimit.h"
#include "tests/support/LogLines.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace tavrine {
namespace {

using test::readFile;
using test::TempDir;
using test::TestClock;

class EventLogFile : public ::testing::Test {
protected:
    TempDir dir;
    TestClock clock;
    EventLog log{clock};

    void useFile(bool csv) {
        log.CsvLog = csv;
        log.LogFileName = dir.file(csv ? "tavrine251215.csv" : "tavrine251215.log");
    }
    std::vector<std::string> lines() { return test::stampedLogLines(log.LogFileName); }
};

TEST_F(EventLogFile, TextLinesAreStampedAndEndInCrLfInCp932) {
    useFile(false);
    log.WriteLog("ON Line");
    log.WriteLog("[Error] COM1のオープンに失敗しました。");
    EXPECT_EQ(lines(), (std::vector<std::string>{"[T] ON Line",
                                                 "[T] [Error] COM1のオープンに失敗しました。"}));
    std::string bytes = readFile(log.LogFileName);
    // Each of the four characters takes two bytes, and the second may be plain ASCII: 83 49 shows
    // as \x83I and 81 5B as \x81[. Those letters also end the hex escape, as they are not hex
    // digits.
    EXPECT_NE(bytes.find("\x83I\x81[\x83v\x83\x93"), std::string::npos); // "オープン" in CP932
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
}

TEST_F(EventLogFile, EventsAppendToAnExistingFile) {
    useFile(false);
    test::writeFile(log.LogFileName, "[2025/12/15 00:00:00] earlier\r\n");
    log.WriteLog("[Start Program] Tavrine Version0.02a");
    EXPECT_EQ(lines(), (std::vector<std::string>{"[T] earlier",
                                                 "[T] [Start Program] Tavrine Version0.02a"}));
}

TEST_F(EventLogFile, CsvRows) {
    // The figure in brackets loses its s and becomes the second column. With RecordTemperature
    // off, the adjustment writes its row at once and -99 fills both temperature columns. With it
    // on, the adjustment waits: its event and the 25.0,24.5 that follows give the single row
    // T,-0.25,25.0,24.5.
    struct Case {
        const char* name;
        bool temperature;
        std::vector<std::string> events;
        std::vector<std::string> rows;
        char decimalSeparator = '.';
    } cases[] = {
        {"a comma as the user's decimal mark keeps the row's columns",
         false,
         {"[AdjustTime] (42,4996s) JJY adjusted"},
         {"T,42.4996,-99,-99"},
         ','},
        {"adjustment without temperature",
         false,
         {"[AdjustTime] (-0.25s) JJY adjusted"},
         {"T,-0.25,-99,-99"}},
        {"adjustment with temperature",
         true,
         {"[AdjustTime] (-0.25s) JJY adjusted", "[Temperature] 25.0,24.5"},
         {"T,-0.25,25.0,24.5"}},
        {"temperature before any adjustment", true, {"[Temperature] 21.5"}, {"T,,21.5"}},
        {"caution mark does not reach the row",
         false,
         {"[AdjustTime] (0.5001s) JJY adjusted ** Caution! **"},
         {"T,0.5001,-99,-99"}},
        {"other events write nothing",
         false,
         {"ON Line", "OFF Line", "Exit Program",
          "[Don't Adjust] RadioClock Time:2003/05/01 12:00:00", "[Error] Communication Error",
          "[Start Program] Tavrine Version0.02a"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder and a log for each case: a kept adjustment value would otherwise show up in the
        // next one, and the case without an adjustment expects an empty column.
        TempDir caseDir;
        EventLog csv(clock);
        csv.CsvLog = true;
        csv.RecordTemperature = c.temperature;
        csv.DecimalSeparator = c.decimalSeparator;
        csv.LogFileName = caseDir.file("t.csv");
        for (const auto& e : c.events)
            csv.WriteLog(e);
        // The fixture's log writes nothing here; it takes the name because lines() reads the file
        // it names.
        log.LogFileName = csv.LogFileName;
        EXPECT_TRUE(test::fileExists(csv.LogFileName)); // created even when nothing is written
        EXPECT_EQ(lines(), c.rows);
    }
}

TEST_F(EventLogFile, AdjustmentValueIsKeptForALaterTemperatureRow) {
    useFile(true);
    log.WriteLog("[AdjustTime] (0.0123s) JJY adjusted");
    EXPECT_EQ(log.LastAdjustText, "0.0123");
    log.RecordTemperature = true; // switched on between two runs
    log.WriteLog("[Temperature] 19.0");
    EXPECT_EQ(lines(), (std::vector<std::string>{"T,0.0123,-99,-99", "T,0.0123,19.0"}));
}

TEST_F(EventLogFile, FailuresAreRecordedNeverShownNorThrown) {
    log.LogFileName = dir.file("no-such-folder/t.log");
    log.WriteLog("ON Line"); // nothing shown, nothing thrown
    log.WriteLog("OFF Line");
    EXPECT_FALSE(test::fileExists(log.LogFileName));
    const LogWriteOutcome& outcome = log.writeOutcome();
    const std::string failure = log.LogFileName + ": open: No such file or directory";
    EXPECT_EQ(outcome.failures, 2u);
    EXPECT_EQ(outcome.problem(), failure);
    EXPECT_EQ(logNotWrittenText(outcome), "log not written (2 events): " + failure);

    // A copy writes the same log: what becomes of its events is the original's too.
    EventLog copy = log;
    copy.LogFileName = dir.file("t.log");
    copy.WriteLog("ON Line");
    // problem() speaks for the latest write and is empty after a success, while the count and the
    // failure text stay.
    EXPECT_EQ(log.writeOutcome().problem(), "");
    EXPECT_EQ(log.writeOutcome().failures, 2u);
    EXPECT_EQ(log.writeOutcome().failure, failure); // the latest that failed, still

    log.LogFileName.clear(); // start-up never named the file: events are dropped, no failure
    log.WriteLog("ON Line");
    EXPECT_EQ(log.writeOutcome().failures, 2u);
}

// A full disk, a quota or a file size limit (here the limit, which holds for root too) cuts a
// record short. Its first bytes must not stay without a line end, where the next record would be
// glued to them and lost to every reader of the log; and the program lives on to write that one.
TEST_F(EventLogFile, ARecordCutShortLeavesWholeLinesAndTheNextOneIsRead) {
    useFile(false);
    const std::string before = "[2025/12/15 00:00:00] earlier\r\n";
    const std::string event = "[AdjustTime] (0.0123s) JJY adjusted";
    struct Case {
        const char* name;
        rlim_t room; // bytes the limit leaves beyond the file's end
        bool written;
    } cases[] = {
        {"the record crosses the limit", 10, false},
        {"the file stands at the limit", 0, false},
        {"the record fits", 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(log.LogFileName, before);
        // The limit binds a whole process, and a lowered hard limit cannot be raised again without
        // privilege, so a child takes it. The child's log lives in its own memory, which is why
        // the problem comes back as text.
        const test::ChildOutcome child = test::runInChildProcess([&] {
            // Must precede the write: going past the limit raises SIGXFSZ, whose default action
            // ends the process before the failure could be recorded.
            keepRunningPastFileSizeLimit();
            const rlimit limit{before.size() + c.room, before.size() + c.room};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            log.WriteLog(event);
            return log.writeOutcome().problem();
        });
        ASSERT_EQ(child.exitCode, 0) << "the file size limit ended the program";
        EXPECT_EQ(child.output, c.written ? "" : log.LogFileName + ": write: File too large");
        log.WriteLog("ON Line");
        std::vector<std::string> expected{test::logged("earlier")};
        if (c.written) expected.push_back(test::logged(event));
        expected.push_back(test::logged("ON Line"));
        EXPECT_EQ(lines(), expected);
    }
}

TEST_F(EventLogFile, SomethingPlantedInPlaceOfTheFileIsLeftAlone) {
    // In a folder that others may write to, a link must not lead the log elsewhere and a FIFO
    // must not hold the run.
    int reader = -1;
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> plant;
        std::function<void()> check;
    } cases[] = {
        {"link to another file",
         [&](const std::string& p) {
             test::writeFile(dir.file("other"), "keep");
             ASSERT_EQ(symlink(dir.file("other").c_str(), p.c_str()), 0);
         },
         [&] { EXPECT_EQ(readFile(dir.file("other")), "keep"); }},
        {"link to nothing",
         [&](const std::string& p) {
             ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), p.c_str()), 0);
         },
         [&] { EXPECT_FALSE(test::fileExists(dir.file("elsewhere"))); }},
        {"FIFO without a reader",
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }, [] {}},
        {"FIFO with a reader",
         [&](const std::string& p) {
             ASSERT_EQ(mkfifo(p.c_str(), 0666), 0);
             // Non-blocking, as opening a FIFO to read would otherwise wait for a writer. With
             // this end open, a writer's non-blocking open no longer fails with ENXIO, so the log
             // has to refuse the FIFO for another reason.
             reader = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         [&] {
             char byte;
             // Zero means that no writer has it open and -1 that nothing is waiting; 1 would be a
             // byte of the record.
             EXPECT_LE(read(reader, &byte, 1), 0);
             close(reader);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("tavrine251215.log");
        // Removes the link or FIFO of the case before, not a link's target; symlink and mkfifo
        // fail when the name is taken.
        std::filesystem::remove(path);
        c.plant(path);
        log.LogFileName = path;
        log.WriteLog("ON Line"); // returns: a test that hangs here has failed
        EXPECT_NE(log.writeOutcome().problem(), "");
        c.check();
        struct stat st {};
        // lstat looks at the link itself; stat would follow it to the regular file and fail the
        // check below.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)); // still what was planted
    }
}

TEST_F(EventLogFile, NewFileIsNotWritableByOthers) {
    useFile(false);
    // With the usual mask of 022 even a file created as 0666 would come out as 0644, so the mask
    // is lifted to see the mode the log asks for.
    mode_t oldMask = umask(0);
    log.WriteLog("ON Line");
    // Put back before an assertion can leave the test, since the mask belongs to the whole
    // process.
    umask(oldMask);
    struct stat st {};
    ASSERT_EQ(stat(log.LogFileName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(EventLogName, ExecutablePathLessExtensionPlusStartDate) {
    // The date goes in as two digits each of year, month and day, 030501 here; the time of day is
    // left out.
    DateTime may1 = encodeDateTime(2003, 5, 1, 23, 59, 0);
    EXPECT_EQ(logFileNameFor("/opt/t/clock.exe", may1, false), "/opt/t/clock030501.log");
    EXPECT_EQ(logFileNameFor("/opt/t/tavrine", may1, true), "/opt/t/tavrine030501.csv");
}

} // namespace
} // namespace tavrine
