// The time slice of a normal (fair) thread. Older kernels ignore the slice of a normal thread:
// the request then changes nothing.
#include "core/system/ShortTimeSlice.h"

#include "platform/posix/ThreadSchedulingAttributes.h"

#include <sched.h>

#include <cstdint>

namespace tavrine {

namespace {

constexpr std::uint64_t ShortSliceNs = 100000; // the least the kernel grants

// Real-time threads are run at once anyway, and their runtime field means something else.
bool readFairAttr(SchedAttr& attr) {
    return readThreadSchedAttr(attr) && (attr.policy == SCHED_OTHER || attr.policy == SCHED_BATCH);
}

} // namespace

ShortTimeSlice::ShortTimeSlice() {
    SchedAttr attr;
    if (!readFairAttr(attr)) return;
    oldSliceNs_ = attr.runtime;
    attr.runtime = ShortSliceNs;
    shortened_ = writeThreadSchedAttr(attr);
}

ShortTimeSlice::~ShortTimeSlice() {
    SchedAttr attr;
    if (!shortened_ || !readFairAttr(attr)) return;
    attr.runtime = oldSliceNs_;
    writeThreadSchedAttr(attr);
}

} // namespace tavrine
