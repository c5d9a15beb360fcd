// The floor of any program's precision on this machine: how late one byte written into a
// pseudo-terminal reaches another process that has slept waiting for it.
#pragma once

#include <vector>

namespace tavrine::bench {

// `samples` deliveries, each after the reader slept 0.2 to 0.8 s in poll, as the program sleeps
// before the receiver's time reply: the delay from the write's start to the reader's wake-up,
// in milliseconds. Empty when the probe could not run.
std::vector<double> measureFloorMs(int samples);

} // namespace tavrine::bench
