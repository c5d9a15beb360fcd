// Appending to a log file that may lie in a folder others can write to.
#pragma once

#include <string>
#include <string_view>

namespace tavrine {

// Appends `bytes` to the plain file at `path`, creating it when missing (0644 less the umask).
// Whatever else stands at `path` is refused without waiting and without writing anywhere: a
// symbolic link (never followed), a FIFO (even one without a reader), a device, a folder.
// True when every byte was written; false, with nothing else to tell, on any failure.
bool appendToLogFile(const std::string& path, std::string_view bytes);

} // namespace tavrine
