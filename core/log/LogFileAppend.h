// Appending to a log file that may lie in a folder others can write to.
#pragma once

#include <string>
#include <string_view>

namespace tavrine {

// Appends `bytes` (one whole record) to the plain file at `path`, creating it when missing
// (0644 less the umask). Whatever else stands at `path` is refused without waiting and without
// writing anywhere: a symbolic link (never followed), a FIFO (even one without a reader), a
// device, a folder. The record goes in whole or not at all: a write the system cuts short (a
// full disk, a quota, a file size limit) is taken back, or where that cannot be done, ended with
// its line end, so that the next record starts a line of its own.
// Empty when every byte was written, else the system's reason in words.
std::string appendToLogFile(const std::string& path, std::string_view bytes);

} // namespace tavrine
