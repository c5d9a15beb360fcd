/*
 * Sleeps through the allowed wait on the boot clock, going back to sleep after signals.
 */
#include "bench/BenchHosts.h"

#include <cerrno>
#include <ctime>

namespace tavrine::bench {

void SleepingHost::processEvents(std::chrono::nanoseconds maxWait) {
    if (maxWait.count() <= 0) return;
    timespec left{static_cast<time_t>(maxWait.count() / 1'000'000'000),
                  static_cast<long>(maxWait.count() % 1'000'000'000)};
    // The unslept remainder goes back into left, so a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_BOOTTIME, 0, &left, &left) == EINTR) {
    }
}

} // namespace tavrine::bench
