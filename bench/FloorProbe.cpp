/*
 * Measures how long a byte takes to wake a process blocked in poll on a pseudo-terminal. The
 * parent forks a reader, waits for its ready byte, then at random intervals writes one byte to the
 * master and reads back over a pipe the instant the reader woke. Both sides stamp with the same
 * boot clock, so the instants can be subtracted directly. A final quit byte ends the reader, so
 * the wait for it can return.
 */
#include "bench/FloorProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <thread>

namespace tavrine::bench {
namespace {

std::int64_t bootNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The reader: waits for each byte in poll and sends back the instant it woke with it.
[[noreturn]] void readArrivals(const char* slavePath, int results) {
    const int fd = open(slavePath, O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(1);
    termios tio{};
    tcgetattr(fd, &tio);
    // Without raw mode the terminal would hold each byte back until a line end, and poll would not
    // wake for it.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    // Sent only once the terminal is raw, so the parent's first byte cannot arrive too early.
    const char ready = 'r';
    if (write(results, &ready, 1) != 1) _exit(1);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) <= 0) _exit(0);
        const std::int64_t arrived = bootNs();
        char byte;
        if (read(fd, &byte, 1) != 1 || byte == 'q') _exit(0);
        if (write(results, &arrived, sizeof arrived) != sizeof arrived) _exit(1);
    }
}

} // namespace

std::vector<double> measureFloorMs(int samples) {
    std::vector<double> delays;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return delays;
    const char* slave = ptsname(master);
    int results[2];
    if (!slave || pipe(results) != 0) return delays;
    const pid_t reader = fork();
    if (reader < 0) return delays;
    if (reader == 0) {
        close(results[0]);
        readArrivals(slave, results[1]);
    }
    // With the parent's copy of the write end closed, its reads see end of file if the reader
    // exits, instead of blocking.
    close(results[1]);
    char ready;
    if (read(results[0], &ready, 1) == 1) {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> sleepMs(200, 800);
        for (int i = 0; i < samples; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs(random)));
            const char byte = 'x';
            const std::int64_t written = bootNs();
            if (write(master, &byte, 1) != 1) break;
            std::int64_t arrived = 0;
            if (read(results[0], &arrived, sizeof arrived) != sizeof arrived) break;
            delays.push_back(static_cast<double>(arrived - written) / 1e6);
        }
    }
    const char quit = 'q';
    (void)!write(master, &quit, 1);
    waitpid(reader, nullptr, 0);
    close(results[0]);
    close(master);
    return delays;
}

} // namespace tavrine::bench
