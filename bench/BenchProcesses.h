// What the benchmarks share: their child processes, which may never set the clock, and the load
// they measure under.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavrine::bench {

// Starts `argv` (argv[0] a path) with `extraEnv` ("NAME=value") added to this environment, input
// from /dev/null, output to `outPath` and errors to `outPath`.err, without the right to set the
// clock whatever this process may do. Throws std::runtime_error when it cannot start.
pid_t spawnWithoutClockRight(std::vector<std::string> argv,
                             const std::vector<std::string>& extraEnv, const std::string& outPath);

// The system's load averages over 1, 5 and 15 minutes, as text.
std::string loadAverage();

// Busy threads at normal priority on every CPU while it lives (when `on`).
class BusyLoad {
public:
    explicit BusyLoad(bool on);
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace tavrine::bench
