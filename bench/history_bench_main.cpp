// The history of 1 month, 1 year and 5 years of runs every 10 minutes, read by each of its
// readers as a process of its own: `tavrine-sync --history`, the service answering a history
// request, and the window's History. Prints their time and memory; never sets the clock.
//
// Usage: tavrine-bench-history [--xvfb] [DAYS...]
//   --xvfb   the window on an X server of its own (Xvfb picks a free display) instead of Qt's
//            offscreen platform
//   DAYS     the lengths of history to measure (default: 30 365 1825)
#include "bench/BenchProcesses.h"
#include "bench/ProcessMemory.h"
#include "bench/ServiceProcess.h"
#include "core/system/Clock.h"
#include "core/system/TimeZones.h"
#include "tests/support/GeneratedLogs.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tavrine;
using namespace tavrine::bench;

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// What the table prints as MB is this 1024-based unit: 51200 KiB comes out as 50.0.
double mib(double kib) {
    return kib / 1024.0;
}

// A file that can't be opened reads as empty text, which numberAfter then turns into -1 for each
// key looked up.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number after `key` in `text`, or -1.
long long numberAfter(const std::string& text, const std::string& key) {
    // The first occurrence of the key counts, and atoll stops at the first character that is no
    // digit: "Runs: 4320\n" gives 4320. A key with no number after it gives 0, not -1.
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

struct Finished {
    // The raw wait status, 0 only when the child exited by itself with code 0; a signal or another
    // exit code makes it nonzero.
    int status = 0;
    double seconds = 0;
    long peakKiB = 0; // the child's most resident memory (ru_maxrss)
};

// Waits with wait4 because it hands back the resource usage of this one child; getrusage would mix
// all children waited for so far. `start` is taken before the spawn, so the seconds include the
// process's start and exit.
Finished waitFor(pid_t pid, Steady::time_point start) {
    Finished done;
    rusage usage{};
    wait4(pid, &done.status, 0, &usage);
    done.seconds = secondsSince(start);
    done.peakKiB = usage.ru_maxrss;
    return done;
}

void measureCommand(const std::string& dir, const std::string& logFolder) {
    const std::string settings = dir + "/tavrine.ini";
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the command starts.
    std::ofstream(settings) << "[Tavrine]\r\n";
    const std::string out = dir + "/command.out";
    const auto start = Steady::now();
    const pid_t pid = spawnWithoutClockRight(
        {TAVRINE_SYNC_PATH, "--config", settings, "--log-dir", logFolder, "--history"}, {}, out);
    const Finished done = waitFor(pid, start);
    // The output goes to a file and is read only after the exit, so the command never has to wait
    // for the benchmark to drain it.
    const std::string text = readAll(out);
    std::printf("  tavrine-sync --history      %7.2f s   peak %6.1f MB               runs %lld%s\n",
                done.seconds, mib(done.peakKiB), numberAfter(text, "Runs: "),
                done.status == 0 ? "" : "  (failed)");
}

// The window's History on `source` (a log base, or "--service" and a socket).
void measureWindow(const std::string& dir, const std::vector<std::string>& source,
                   const std::vector<std::string>& platform) {
    // The number of arguments tells the two sources apart: a log base is one, "--service" and its
    // socket are two.
    const std::string label = source.size() == 1 ? "window's History" : "  window, from it";
    if (std::string(TAVRINE_HISTORY_WINDOW_PATH).empty()) {
        std::printf("  %s: not built (no Qt)\n", label.c_str());
        return;
    }
    const std::string out = dir + "/window.out";
    std::vector<std::string> command{TAVRINE_HISTORY_WINDOW_PATH};
    command.insert(command.end(), source.begin(), source.end());
    const auto start = Steady::now();
    const pid_t pid = spawnWithoutClockRight(command, platform, out);
    const Finished done = waitFor(pid, start);
    const std::string text = readAll(out);
    // The window reports its own times and memory as "key number" text. The time printed is its
    // drawnMs, not the life of the process, and a run without drawnMs counts as failed even if it
    // exited with 0.
    const long long drawnMs = numberAfter(text, "drawnMs "),
                    stallMs = numberAfter(text, "stallMs ");
    const long long before = numberAfter(text, "residentBeforeKiB ");
    const long long after = numberAfter(text, "residentAfterKiB ");
    const long long peak = numberAfter(text, "peakKiB ");
    if (done.status != 0 || drawnMs < 0) {
        std::printf("  %s: failed: %s%s\n", label.c_str(), text.c_str(),
                    readAll(out + ".err").c_str());
        return;
    }
    // Memory is shown as growth over what the window held before the history: 51200 KiB before and
    // 61440 after print as +10.0 MB.
    std::printf("  %-26s %7.2f s   +%6.1f MB (peak +%.1f MB), the event loop "
                "stood still %.2f s at most, %lld points\n",
                label.c_str(), drawnMs / 1000.0, mib(after - before), mib(peak - before),
                stallMs / 1000.0, numberAfter(text, "points "));
}

void measureService(const std::string& dir, const std::string& logFolder,
                    const std::vector<std::string>& platform) {
    // A service that fails to start or answer costs only its own row; the remaining lengths are
    // still measured.
    try {
        const ServiceProcess service(TAVRINED_SIM_PATH, dir, logFolder);
        const std::string pid = std::to_string(service.pid());
        // VmHWM is the highest resident size so far, so this reading before the request is the
        // baseline for the peak read after it. VmRSS below is what the service still holds once it
        // has replied.
        const long startKiB = statusKiB(pid, "VmHWM");
        const auto start = Steady::now();
        const std::string reply =
            service.request(R"({"request":"history"})", std::chrono::seconds(600));
        const double seconds = secondsSince(start);
        const long peakKiB = statusKiB(pid, "VmHWM");
        const long heldKiB = statusKiB(pid, "VmRSS");
        std::printf("  service, history request   %7.2f s   peak %6.1f MB (at start %5.1f), "
                    "held %5.1f MB, reply %5.1f MB, runs %lld\n",
                    seconds, mib(peakKiB), mib(startKiB), mib(heldKiB),
                    static_cast<double>(reply.size()) / 1048576.0, numberAfter(reply, "\"runs\":"));
        std::fflush(stdout);
        // `service` lives until the end of the try block, so the window is still able to reach its
        // socket here.
        measureWindow(dir, {"--service", service.socketPath()}, platform);
    } catch (const std::exception& e) {
        std::printf("  service: %s\n", e.what());
    }
}

// An X server of the benchmark's own on a display it picks itself, stopped by its id.
class XServer {
public:
    explicit XServer(const std::string& folder) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
        // Xvfb inherits the pipe's write end and, through -displayfd, writes the number of the
        // display it picked there once it is ready.
        pid_ = spawnWithoutClockRight({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                       "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                                      {}, folder + "/xvfb.out");
        ::close(fds[1]);
        // With this process's write end closed, an Xvfb that dies early ends the pipe and the read
        // returns 0 at once, instead of the full 10 seconds passing.
        pollfd p{fds[0], POLLIN, 0};
        // At most 15 bytes are read into the zeroed 16, so the text stays terminated; "99\n"
        // becomes ":99".
        char number[16] = {};
        if (::poll(&p, 1, 10000) > 0 && ::read(fds[0], number, sizeof number - 1) > 0)
            display_ = ":" + std::to_string(std::atoi(number));
        ::close(fds[0]);
        if (display_.empty()) {
            // A constructor that throws gets no destructor call, so the child is stopped and
            // reaped here.
            stop();
            throw std::runtime_error("Xvfb did not start");
        }
    }
    ~XServer() { stop(); }
    const std::string& display() const { return display_; }

private:
    void stop() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid_ = -1;
    std::string display_;
};

// 1825 gives "5 years", 365 "1 year", 60 "60 days". Expects a positive count, as main ensures: 0
// would pass the first test.
std::string lengthName(int days) {
    if (days % 365 == 0) return std::to_string(days / 365) + (days == 365 ? " year" : " years");
    if (days == 30) return "1 month";
    return std::to_string(days) + " days";
}

} // namespace

// Returns 2 for bad arguments and 1 when the folder or X server can't be set up. A reader that
// fails only shows in its printed row; the result is still 0.
int main(int argc, char* argv[]) {
    bool xvfb = false;
    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--xvfb") {
            xvfb = true;
        } else if (std::atoi(arg.c_str()) > 0) {
            lengths.push_back(std::atoi(arg.c_str()));
        } else {
            std::fprintf(stderr, "usage: %s [--xvfb] [DAYS...]\n", argv[0]);
            return 2;
        }
    }
    if (lengths.empty()) lengths = {30, 365, 1825};

    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tavrine-bench-history-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string benchDir = pattern;
    // Empty unless --xvfb is given, and then kept running for all lengths.
    std::optional<XServer> x;
    std::vector<std::string> platform{"QT_QPA_PLATFORM=offscreen"};
    try {
        if (xvfb) {
            x.emplace(benchDir);
            platform = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x->display()};
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::filesystem::remove_all(benchDir);
        return 1;
    }
    std::printf("History of runs every 10 minutes, each reader a process of its own; the window "
                "on %s; load average %s\n",
                xvfb ? ("Xvfb " + x->display()).c_str() : "Qt's offscreen platform",
                loadAverage().c_str());
    // The whole part of the local day count is today's midnight.
    const double today = std::floor(localDateTime(realTimeNow()).days);
    for (const int days : lengths) {
        const std::string dir = benchDir + "/" + std::to_string(days);
        std::filesystem::create_directory(dir);
        const std::string logFolder = dir + "/log";
        std::filesystem::create_directory(logFolder);
        const std::string logBase = logFolder + "/tavrine";
        test::GeneratedLogPlan plan;
        // For 30 days the first run is 30 days ago and the last day is yesterday, so the generated
        // days stop short of today.
        plan.start = DateTime{today - days + 5.0 / (24 * 60)}; // 00:05
        plan.days = days;
        const test::GeneratedLogCounts logs = test::writeGeneratedLogs(logBase, plan);
        std::printf("%s: %d runs in %d files, %.1f MB of logs\n", lengthName(days).c_str(),
                    logs.runs, logs.files, static_cast<double>(logs.bytes) / 1048576.0);
        std::fflush(stdout);
        measureCommand(dir, logFolder);
        std::fflush(stdout);
        measureWindow(dir, {logBase}, platform);
        std::fflush(stdout);
        // Last: the service's own first run adds to the logs.
        measureService(dir, logFolder, platform);
        std::fflush(stdout);
        // Removed before the next length, so the disk holds only one length's logs at a time.
        std::filesystem::remove_all(dir);
    }
    // Xvfb's output file lies in benchDir, so the server is stopped before the folder goes.
    x.reset();
    std::filesystem::remove_all(benchDir);
    return 0;
}
