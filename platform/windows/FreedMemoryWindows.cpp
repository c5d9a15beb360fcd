// The Windows heap maps blocks above 512 KiB on their own and releases them when they are freed,
// and gives its free pages back by itself.
#include "core/system/FreedMemory.h"

namespace tavrine {

void returnLargeBlocksWhenFreed() {}

void returnFreedMemory() {}

} // namespace tavrine
