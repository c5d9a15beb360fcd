// A fake service for the checks under Wine: serves the service's protocol on a named pipe for a
// while, as tavrined would with its settings and runs, without any receiver or clock.
//   tavrine_fake_service PIPE SECONDS
// Each run asked for finishes within half a second, and is said on standard output.
#include "tests/windows/support/FakePipeService.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrine_fake_service PIPE SECONDS\n");
        return 64;
    }
    tavrine::wintest::FakePipeService service(argv[1]);
    service.lastRun = {{"outcome", "adjusted"},
                       {"exitStatus", 0},
                       {"status", "AdjustTime 9:13:46(0.0123s)<JJY adjusted>"}};
    if (!service.listen()) {
        std::fprintf(stderr, "tavrine_fake_service: cannot make the pipe %s\n", argv[1]);
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + 1000ULL * std::strtoul(argv[2], nullptr, 10);
    int finished = 0;
    while (GetTickCount64() < end) {
        Sleep(500);
        for (; finished < service.countOf("sync"); ++finished) {
            service.finishRun("AdjustTime 10:00:01(-0.0042s)<JJY adjusted>");
            std::printf("run %d finished\n", finished + 1);
            std::fflush(stdout);
        }
    }
    return 0;
}
