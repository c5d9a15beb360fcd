// The time slice of a normal (fair) thread through sched_setattr, which the C library does not
// wrap. Older kernels ignore the slice of a normal thread: the request then changes nothing.
#include "core/system/ShortTimeSlice.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace tavrine {

namespace {

// The kernel's struct sched_attr (first version and later fields; the size field tells which).
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime; // for a normal thread: its requested slice
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilMin;
    std::uint32_t utilMax;
};

constexpr std::uint64_t ShortSliceNs = 100000; // the least the kernel grants

// Real-time threads are run at once anyway, and their runtime field means something else.
bool readFairAttr(SchedAttr& attr) {
    attr = {};
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0 &&
           (attr.policy == SCHED_OTHER || attr.policy == SCHED_BATCH);
}

bool writeAttr(SchedAttr attr) {
    attr.size = sizeof attr;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace

ShortTimeSlice::ShortTimeSlice() {
    SchedAttr attr;
    if (!readFairAttr(attr)) return;
    oldSliceNs_ = attr.runtime;
    attr.runtime = ShortSliceNs;
    shortened_ = writeAttr(attr);
}

ShortTimeSlice::~ShortTimeSlice() {
    SchedAttr attr;
    if (!shortened_ || !readFairAttr(attr)) return;
    attr.runtime = oldSliceNs_;
    writeAttr(attr);
}

} // namespace tavrine
