// Reading a log file back in tests: its time stamps checked and replaced by "T".
#pragma once

#include <string>
#include <vector>

namespace tavrine::test {

// The lines of the log file at `path` ("[T] event" or "T,..." rows); none when there is no file.
std::vector<std::string> stampedLogLines(const std::string& path);

// "[T] " + event, as stampedLogLines shows a text log's line.
std::string logged(const std::string& event);

} // namespace tavrine::test
