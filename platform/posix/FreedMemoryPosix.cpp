#include "core/system/FreedMemory.h"

#include <malloc.h>

namespace tavrine {

void returnLargeBlocksWhenFreed() {
    // A fixed threshold also stops glibc from raising it (and the trim threshold with it) to
    // the size of each mapped block freed.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void returnFreedMemory() {
    ::malloc_trim(0);
}

} // namespace tavrine
