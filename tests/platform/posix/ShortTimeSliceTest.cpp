// The short slices must change nothing but the slice, and give the old one back.
#include "core/system/ShortTimeSlice.h"

#include "platform/posix/ThreadSchedulingAttributes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace tavrine {
namespace {

struct Scheduling {
    std::uint32_t policy = 0;
    std::int32_t nice = 0;
    std::uint64_t sliceNs = 0;
};

Scheduling thisThread() {
    SchedAttr attr;
    if (!readThreadSchedAttr(attr)) return {};
    return {attr.policy, attr.nice, attr.runtime};
}

TEST(ShortTimeSlice, ShortensOnlyTheSliceAndGivesTheOldOneBack) {
    // A thread of its own, niced, so the test neither leaves a trace nor passes on a default.
    std::thread([] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 7), 0);
        const Scheduling before = thisThread();
        if (before.sliceNs == 0) GTEST_SKIP() << "this kernel has no slice for normal threads";
        {
            ShortTimeSlice slices;
            const Scheduling during = thisThread();
            EXPECT_EQ(during.sliceNs, 100000u);
            EXPECT_EQ(during.nice, 7);
            EXPECT_EQ(during.policy, before.policy);
        }
        const Scheduling after = thisThread();
        EXPECT_EQ(after.sliceNs, before.sliceNs);
        EXPECT_EQ(after.nice, 7);
    }).join();
}

} // namespace
} // namespace tavrine
