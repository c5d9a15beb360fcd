// Reading a log file back in tests: its time stamps checked and replaced by "T".
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace tavrine::test {

// The lines of the log file at `path` ("[T] event" or "T,..." rows); none when there is no file.
std::vector<std::string> stampedLogLines(const std::string& path);

// "[T] " + event, as stampedLogLines shows a text log's line.
std::string logged(const std::string& event);

// The text logs a program may write to now (`logBase` plus yymmdd plus ".log") when its clock is
// `clockOffset` off this machine's: one, or two about midnight.
std::set<std::string> dayLogsNow(const std::string& logBase, std::chrono::seconds clockOffset);
// A text log of `size` bytes (at least 24) in whole lines.
std::string wholeLogLines(std::size_t size);

} // namespace tavrine::test
