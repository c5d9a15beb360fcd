/*
 * Turns a log file into lines a test can compare literally, with each line's first time stamp
 * swapped for "T", and builds what such tests expect: a single event line, the file names possible
 * now, and filler of an exact size.
 */
#include "tests/support/LogLines.h"

#include "core/log/EventLog.h"
#include "core/system/TimeZones.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine::test {

std::vector<std::string> stampedLogLines(const std::string& path) {
    std::vector<std::string> out;
    if (path.empty() || !fileExists(path)) return out;
    const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
    for (const auto& line : readAnsiLines(path)) {
        // A line without a stamp fails the test but is still kept, unchanged.
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        out.push_back(
            std::regex_replace(line, stamp, "T", std::regex_constants::format_first_only));
    }
    return out;
}

std::string logged(const std::string& event) {
    return "[T] " + event;
}

std::set<std::string> dayLogsNow(const std::string& logBase, std::chrono::seconds clockOffset) {
    using namespace std::chrono_literals;
    const SysTime now =
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) +
        clockOffset;
    std::set<std::string> names;
    // A minute either side covers the program's start and its run.
    for (const SysTime moment : {now - 60s, now + 60s})
        names.insert(logFileNameFor(logBase, localDateTime(moment), false));
    return names;
}

std::string wholeLogLines(std::size_t size) {
    // The stamp takes 22 characters and CR LF two, so size 100 gives 76 x's; below 24 the unsigned
    // count would wrap.
    const std::string stamp = "[2025/12/15 00:00:00] ";
    return stamp + std::string(size - stamp.size() - 2, 'x') + "\r\n";
}

} // namespace tavrine::test
