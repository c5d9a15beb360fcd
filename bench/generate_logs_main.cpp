// Writes months or years of the program's logs for the history's benchmarks, with the tests'
// generator (tests/support/GeneratedLogs.h): one record a run, a file a local day.
//   tavrine-bench-generate-logs LOGBASE DAYS [INTERVAL_SECONDS [CSV_EVERY]]
// LOGBASE is the path the day and ".log" extend (a folder and "tavrine", as the service's
// /var/log/tavrine/tavrine). Prints what it wrote.
#include "tests/support/GeneratedLogs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s LOGBASE DAYS [INTERVAL_SECONDS [CSV_EVERY]]\n", argv[0]);
        return 64;
    }
    tavrine::test::GeneratedLogPlan plan;
    plan.days = std::atoi(argv[2]);
    if (argc > 3) plan.intervalSeconds = std::atoi(argv[3]);
    if (argc > 4) plan.csvEvery = std::atoi(argv[4]);
    if (plan.days <= 0 || plan.intervalSeconds <= 0 || plan.csvEvery < 0) {
        std::fprintf(stderr, "%s: DAYS and INTERVAL_SECONDS are positive numbers\n", argv[0]);
        return 64;
    }
    const auto began = std::chrono::steady_clock::now();
    const tavrine::test::GeneratedLogCounts written =
        tavrine::test::writeGeneratedLogs(argv[1], plan);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%d runs (%d adjusted, %d not adjusted, %d failed) in %d files, %.1f MB, "
                "written in %.1f s\n",
                written.runs, written.adjusted, written.notAdjusted, written.failed, written.files,
                written.bytes / 1e6, seconds);
    return 0;
}
