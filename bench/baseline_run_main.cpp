// tavrine-bench-baseline-run: one synchronisation the original's way, as a process of its own
// for the benchmark: a tick in 15.625 ms steps, a busy event loop, the set when the tick passes
// the reply's tick + 1000. Its clock only records: it prints the set, never makes it.
//   usage: tavrine-bench-baseline-run DEVICE PC_OFFSET_SECONDS
// Prints "<value set> <real time at the set>" in nanoseconds since the epoch, or nothing.
#include "bench/BaselineClock.h"
#include "bench/BenchHosts.h"
#include "bench/RecordingClock.h"
#include "core/sync/RunContext.h"
#include "core/sync/Synchroniser.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

int main(int argc, char** argv) {
    using namespace tavrine;
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrine-bench-baseline-run DEVICE PC_OFFSET_SECONDS\n");
        return 2;
    }
    FixedPortMap ports(argv[1]);
    const auto opener = makeSystemSerialPortOpener(&ports);
    bench::BaselineClock baselineClock;
    // A PC's timer interrupt keeps no fixed phase to the receiver's seconds.
    std::mt19937_64 random(std::random_device{}());
    baselineClock.setPhaseNs(
        std::uniform_int_distribution<std::int64_t>(0, bench::BaselineClock::StepNs - 1)(random));
    bench::RecordingClock clock(baselineClock, std::atof(argv[2]));
    RunContext state(*opener, clock);
    bench::SpinningHost host;
    const RegionalSettings regional = RegionalSettings::japanese();
    Synchroniser sync(state, host, regional, SetAlignment::Tick);
    sync.TimeGetSet();
    if (clock.sets().empty()) {
        std::fprintf(stderr, "%s\n", host.lastStatus.c_str());
        return 1;
    }
    const auto& set = clock.sets().back();
    timespec mono{};
    clock_gettime(CLOCK_BOOTTIME, &mono);
    const std::int64_t realAtSet =
        toUnixNs(realTimeNow()) -
        (static_cast<std::int64_t>(mono.tv_sec) * 1000000000 + mono.tv_nsec - set.atBootNs);
    std::printf("%lld %lld\n", static_cast<long long>(toUnixNs(set.value)),
                static_cast<long long>(realAtSet));
    return 0;
}
