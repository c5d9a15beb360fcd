// A write past the process's file size limit (RLIMIT_FSIZE on POSIX) fails instead of ending the
// program: a run that has set the clock still says so, and the log says why it stopped.
#pragma once

namespace tavrine {

// From now on a write that would grow a file past the limit fails with its error (EFBIG) and the
// program goes on; where the system ends no program for this, nothing changes. Every program
// calls it at its start.
void keepRunningPastFileSizeLimit();

} // namespace tavrine
