/*
 * Runs at most one posted event per pass, without waiting; a pass that finds no event spends the
 * requested wait instead.
 */
#include "tests/support/TestHost.h"

#include <thread>

namespace tavrine::test {

void TestHost::processEvents(std::chrono::nanoseconds maxWait) {
    ++passes;
    if (!events_.empty()) {
        // Taken off the queue before it runs, so that an event may post another.
        auto event = std::move(events_.front());
        events_.pop_front();
        event();
        return;
    }
    if (virtualClock) {
        virtualClock->advance(maxWait);
        std::this_thread::sleep_for(
            std::min<std::chrono::nanoseconds>(maxWait, std::chrono::milliseconds(100)));
    } else if (maxWait.count() > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(
            static_cast<std::int64_t>(static_cast<double>(maxWait.count()) / sleepScale)));
}

} // namespace tavrine::test
