// The service's journal is a stream of lines (standard error under systemd, the Application
// event log on Windows). A line that tells of a failure is marked so, for a journal that keeps
// errors apart: `messages << errorLine << "tavrined: ..." << "\n"`.
#pragma once

#include <ostream>

namespace tavrine {

// Marks the line being written to `stream` as an error; a journal without types ignores it.
std::ostream& errorLine(std::ostream& stream);

// Whether the line being written to `stream` was marked, and clears the mark (for the journal
// that sends the line).
bool takeErrorMark(std::ios_base& stream);

} // namespace tavrine
