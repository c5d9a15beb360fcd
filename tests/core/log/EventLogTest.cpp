#include "core/log/EventLog.h"

#include "tests/support/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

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
    struct Case {
        const char* name;
        bool temperature;
        std::vector<std::string> events;
        std::vector<std::string> rows;
    } cases[] = {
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
        TempDir caseDir;
        EventLog csv(clock);
        csv.CsvLog = true;
        csv.RecordTemperature = c.temperature;
        csv.LogFileName = caseDir.file("t.csv");
        for (const auto& e : c.events)
            csv.WriteLog(e);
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

TEST_F(EventLogFile, FailuresAreSwallowed) {
    log.LogFileName = dir.file("no-such-folder/t.log");
    log.WriteLog("ON Line"); // nothing shown, nothing thrown
    EXPECT_FALSE(test::fileExists(log.LogFileName));
    log.LogFileName.clear(); // start-up never named the file: events are dropped
    log.WriteLog("ON Line");
}

TEST(EventLogName, ExecutablePathLessExtensionPlusStartDate) {
    DateTime may1 = encodeDateTime(2003, 5, 1, 23, 59, 0);
    EXPECT_EQ(logFileNameFor("/opt/t/clock.exe", may1, false), "/opt/t/clock030501.log");
    EXPECT_EQ(logFileNameFor("/opt/t/tavrine", may1, true), "/opt/t/tavrine030501.csv");
}

} // namespace
} // namespace tavrine
