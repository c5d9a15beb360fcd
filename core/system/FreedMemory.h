// Memory a program frees, given back to the system: a long-running program that needs many MB
// for a moment (a history of years of logs) is back at its size afterwards.
#pragma once

namespace tavrine {

// From now on every block larger than a few hundred KiB is a mapping of its own, returned when
// it is freed: left alone, the allocator keeps blocks of the size of the largest one freed so
// far in its pools, and a process stays at its largest moment.
void returnLargeBlocksWhenFreed();

// Gives the free parts of the allocator's pools back, those left between blocks in use too.
void returnFreedMemory();

} // namespace tavrine
