// tavrined-sim's watchdog while a receiver trickles its bytes, each just inside the serial link's
// next-byte time-out: the run ends within seconds, and systemd hears from the service all along.
#include "tests/service/ServiceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

double secondsOf(SteadyClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST(ServiceWatchdog, PetsComeThroughoutARunWhoseReceiverTricklesItsBytes) {
    sim::ReceiverBehaviour trickling;
    trickling.byteDelay = 450ms;
    ServiceRig rig(trickling);
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    // Short, so that a stretch of the run without a pet would show; not a speed target: the
    // service is due to pet every quarter of it, and systemd kills only after the whole.
    constexpr std::chrono::microseconds watchdog = 1500ms;
    ASSERT_TRUE(rig.start({"WATCHDOG_USEC=" + std::to_string(watchdog.count())}));

    // The first run starts at once.
    const auto deadline = SteadyClock::now() + 60s;
    Json status;
    while (SteadyClock::now() < deadline) {
        status = rig.request(R"({"request":"status"})");
        if (status.value("ok", false) && status["service"]["runs"] == 1) break;
        std::this_thread::sleep_for(50ms);
    }
    const SteadyClock::time_point runEnded = SteadyClock::now();
    ASSERT_EQ(status["service"]["runs"], 1) << status.dump();
    EXPECT_EQ(status["lastRun"]["outcome"], "receiver-fault");
    EXPECT_EQ(status["lastRun"]["error"], "a status reply was cut short");

    const std::vector<SteadyClock::time_point> ready = rig.notificationTimes("READY=1");
    ASSERT_EQ(ready.size(), 1u);
    std::vector<SteadyClock::time_point> marks = rig.notificationTimes("WATCHDOG=1");
    marks.insert(marks.begin(), ready.front());
    marks.push_back(runEnded);
    SteadyClock::duration longest{};
    for (std::size_t i = 1; i < marks.size(); ++i)
        longest = std::max(longest, marks[i] - marks[i - 1]);
    std::printf("a byte every 0.45 s: the run took %.2f s (ready to its result), %zu pets, the "
                "longest gap %.2f s (WatchdogSec %.1f s)\n",
                secondsOf(runEnded - ready.front()), marks.size() - 2, secondsOf(longest),
                secondsOf(watchdog));
    EXPECT_LT(longest, watchdog);
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

} // namespace
} // namespace tavrine::test
