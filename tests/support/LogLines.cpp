/*
 * Turns a log into lines that tests can compare exactly, whatever time they were written.
 */
#include "tests/support/LogLines.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine::test {

std::vector<std::string> stampedLogLines(const std::string& path) {
    std::vector<std::string> out;
    if (path.empty() || !fileExists(path)) return out;
    const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
    for (const auto& line : readAnsiLines(path)) {
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        // Only the first stamp in a line is replaced: "[2026/12/15 10:00:00] Start" becomes "[T]
        // Start".
        out.push_back(
            std::regex_replace(line, stamp, "T", std::regex_constants::format_first_only));
    }
    return out;
}

std::string logged(const std::string& event) {
    return "[T] " + event;
}

} // namespace tavrine::test
