// The calling thread's scheduling attributes as the kernel keeps them, through sched_getattr and
// sched_setattr, which the C library does not wrap.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace tavrine {

// The kernel's struct sched_attr (first version and later fields; the size field tells which).
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime; // for a normal thread: its time slice
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilMin;
    std::uint32_t utilMax;
};

inline bool readThreadSchedAttr(SchedAttr& attr) {
    attr = {};
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

inline bool writeThreadSchedAttr(SchedAttr attr) {
    attr.size = sizeof attr;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace tavrine
