// Measures how precisely the samples of the chrony feed give the receiver's offset, beside how
// precisely a run sets the clock. The feed runs as a user runs it (tavrine-sync-sim
// --chrony-socket, a process of its own) against the receiver simulator (another process, at
// normal priority) whose clock is a known offset from this machine's; the samples arrive at a
// socket standing in for chronyd's. Prints a report; never changes this machine's clock.
#include "bench/AlignmentReport.h"
#include "bench/BenchProcesses.h"
#include "bench/ProcessRun.h"
#include "tools/receiver_sim/ChronySocketListener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tavrine::bench;

// The receiver's clock is this far ahead of this machine's, which the simulated PC keeps.
constexpr double ReceiverAheadSeconds = 0.3;

// samples must be at least 1, while 0 sets leaves the comparison runs out.
struct Options {
    int samples = 40;
    int sets = 20;
    bool realtime = false;
    bool load = false;
};

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tavrine-bench-feed [--samples N] [--sets N] [--realtime] [--load]\n"
                 "  --samples N  samples of the feed to measure (default 40, about 3 s each)\n"
                 "  --sets N     set runs of ours measured beside (default 20, about 4 s each;\n"
                 "               0: none)\n"
                 "  --realtime   run the feed at real-time priority (chrt -f 10), as the systemd\n"
                 "               unit runs it\n"
                 "  --load       keep every CPU busy with threads at normal priority meanwhile\n");
}

// Takes a decimal count from 0 to 10000 and leaves count untouched when it refuses: "40x" fails
// because strtol stops at the x. The range also guarantees that the cast to int fits.
bool parseCount(const char* text, int& count) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 10000) return false;
    count = static_cast<int>(value);
    return true;
}

// An option that needs a value but comes last matches no branch with a value, so it ends in the
// final else and is refused like an unknown one.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
            // Zero samples are refused because printRow takes the maximum of its list, which must
            // not be empty.
            if (!parseCount(argv[++i], options.samples) || options.samples < 1) return false;
        } else if (std::strcmp(argv[i], "--sets") == 0 && i + 1 < argc) {
            if (!parseCount(argv[++i], options.sets)) return false;
        } else if (std::strcmp(argv[i], "--realtime") == 0) {
            options.realtime = true;
        } else if (std::strcmp(argv[i], "--load") == 0) {
            options.load = true;
        } else {
            return false;
        }
    }
    return true;
}

// A child process, without the right to set the clock whatever this process may do; stopped by
// its id with SIGTERM when it goes.
class Child {
public:
    Child(std::vector<std::string> argv, const std::vector<std::string>& extraEnv,
          const std::string& outPath)
        : pid_(spawnWithoutClockRight(std::move(argv), extraEnv, outPath)) {}
    ~Child() {
        kill(pid_, SIGTERM);
        // Reaps the child and also makes sure it has ended before the destructor returns, so
        // nothing it does can overlap the later removal of its folder.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and wait for the same pid a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = -1;
};

struct FeedSample {
    double errorMs = 0.0;          // sent offset minus the receiver's true offset
    double afterByteErrorMs = 0.0; // the same had the simulator written on its boundary
    // While false, afterByteErrorMs is only its default and must not enter the statistics.
    bool byteRecorded = false;
};

struct FeedResult {
    std::vector<FeedSample> samples;
    std::string failure;
};

// Reads whitespace-separated instants up to the first thing that is not a number; a file that
// cannot be opened gives an empty list.
std::vector<long long> recordedFirstBytes(const std::string& path) {
    std::vector<long long> instants;
    std::ifstream in(path);
    for (long long t; in >> t;)
        instants.push_back(t);
    return instants;
}

// Collects all the samples first and matches them with the simulator's record afterwards, so a
// timeout leaves samples empty and failure set. The locals of the try block go in reverse order:
// the feed stops first, then the listener, then the receiver, and only then is the folder removed.
FeedResult measureFeed(const Options& options) {
    FeedResult result;
    char pattern[] = "/tmp/tavrine-bench-feed-XXXXXX";
    if (!mkdtemp(pattern)) {
        result.failure = "no temporary folder";
        return result;
    }
    const std::string dir = pattern;
    try {
        const std::string device = dir + "/jjy";
        const std::string replies = dir + "/replies";
        Child receiver({TAVRINE_RECEIVER_SIM_PATH, "--normal-priority", "--offset",
                        std::to_string(ReceiverAheadSeconds), "--link", device, "--record",
                        replies},
                       {}, dir + "/receiver.out");
        // Waits up to about 3 s for the device link, which must exist before the feed is told to
        // use it.
        for (int i = 0; i < 300 && access(device.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(10ms);
        if (access(device.c_str(), F_OK) != 0) throw std::runtime_error("no simulator device");
        const std::string settings = dir + "/tavrine.ini";
        std::ofstream(settings) << "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n[Ports]\r\nCOM3="
                                << device << "\r\n";
        // Set up before the feed starts, because the feed is given its path.
        tavrine::sim::ChronySocketListener chronyd(dir + "/chrony.sock");
        std::vector<std::string> feedLine = {TAVRINE_SYNC_SIM_PATH, "--config",   settings,
                                             "--log-dir",           dir,          "--chrony-socket",
                                             chronyd.path(),        "--interval", "1"};
        // chrt sets the priority and then becomes the feed itself, so the SIGTERM from Child still
        // reaches the right process.
        if (options.realtime) feedLine.insert(feedLine.begin(), {"/usr/bin/chrt", "-f", "10"});
        // An offset of 0 keeps the simulated PC clock on this machine's time, which makes
        // ReceiverAheadSeconds the true offset to compare with.
        Child feed(feedLine, {"TAVRINE_SIM_OFFSET=0"}, dir + "/feed.out");

        std::vector<tavrine::sim::ReceivedChronySample> received;
        while (static_cast<int>(received.size()) < options.samples) {
            // The limit applies to each sample anew, so a long measurement may go on as long as
            // samples keep coming.
            const auto sample = chronyd.receive(15000ms);
            if (!sample) throw std::runtime_error("no sample within 15 s");
            received.push_back(*sample);
            std::fprintf(stderr, "feed: sample %zu/%d\n", received.size(), options.samples);
        }
        std::this_thread::sleep_for(120ms); // the simulator records its bytes every 50 ms
        const std::vector<long long> firstBytes = recordedFirstBytes(replies);
        for (const auto& s : received) {
            FeedSample sample;
            // A sent offset of 0.3004 s against the true 0.3 s gives +0.4 ms.
            sample.errorMs = (s.offsetSeconds - ReceiverAheadSeconds) * 1e3;
            // The simulator's byte this sample was taken from: the one written nearest to when
            // the program saw it (the PC clock is this machine's; the simulator's record of its
            // instant is good to microseconds, so it may seem a little after).
            long long written = 0;
            // A record counts when it lies less than 100 ms from the sample on either side;
            // written stays 0 when none does.
            for (long long t : firstBytes)
                if (std::llabs(t - s.unixNs()) < 100'000'000) written = t;
            if (written > 0) {
                sample.byteRecorded = true;
                // Had the byte left on its boundary, the receiver's second would be the written
                // instant plus 0.3 s, so the 0.3 s cancels out of the error. A byte written 80 µs
                // before the sample's instant gives -0.08 ms.
                sample.afterByteErrorMs = static_cast<double>(written - s.unixNs()) / 1e6;
            }
            result.samples.push_back(sample);
        }
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    std::filesystem::remove_all(dir);
    return result;
}

// Needs at least one error, since it dereferences the maximum. The absolute values show the size
// of the errors and the signed median their bias: for -2, 1 and 3 ms the median |e| is 2, the
// maximum 3 and the median e +1.
void printRow(const char* name, std::vector<double> errors, int count) {
    std::vector<double> absolute;
    for (double e : errors)
        absolute.push_back(std::fabs(e));
    std::printf("%-34s %9.3f ms %9.3f ms %9.3f ms %+10.3f ms %5d\n", name, median(absolute),
                nearestRankPercentile(absolute, 0.95),
                *std::max_element(absolute.begin(), absolute.end()), median(errors), count);
}

} // namespace

// Returns 2 for bad options and 1 when the feed could not be measured; a failure of the set runs
// is only printed in their row.
int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage(stderr);
        return 2;
    }
    std::printf("chrony feed benchmark: %d samples of the feed (%s priority), %d set runs of "
                "ours beside\n",
                options.samples, options.realtime ? "real-time" : "normal", options.sets);
    std::printf("the receiver simulator a process at normal priority, %+.1f s off this machine; "
                "each program a process of its own%s\n",
                ReceiverAheadSeconds, options.load ? "; every CPU kept busy meanwhile" : "");
    std::printf("load average before: %s; %u CPUs\n", loadAverage().c_str(),
                std::thread::hardware_concurrency());
    // Output to a file or pipe is buffered, so without this the heading could stay unseen until
    // the long measurements end.
    std::fflush(stdout);

    // Lives until main returns, so the feed, the set runs and the second load average all come
    // under the same load.
    BusyLoad load(options.load);
    const FeedResult feed = measureFeed(options);
    ModeResult sets{BenchMode::Ours, {}, {}};
    // The set runs start only after the feed and its simulator have stopped, so the two
    // measurements do not compete for the CPU. Only the baseline mode uses the third path, so none
    // is given.
    if (options.sets > 0)
        sets = runProcessMode(BenchMode::Ours, options.sets, -0.3,
                              {TAVRINE_RECEIVER_SIM_PATH, TAVRINE_SYNC_SIM_PATH, ""});
    std::printf("load average after: %s\n\n", loadAverage().c_str());

    std::printf("%-34s %12s %12s %12s %13s %5s\n", "error (negative: behind)", "median |e|",
                "95th |e|", "max |e|", "median e", "n");
    if (options.sets > 0) {
        std::vector<double> errors;
        for (const RunSample& run : sets.runs)
            if (run.clockSet) errors.push_back(run.errorMs);
        if (errors.empty())
            std::printf("%-34s %s\n", "clock set by a run (ours)",
                        sets.failure.empty() ? "no set" : sets.failure.c_str());
        else
            printRow("clock set by a run (ours)", errors, static_cast<int>(errors.size()));
    }
    // Checked after the set runs' row is printed, so that result is still reported when the feed
    // fails.
    if (!feed.failure.empty()) {
        std::printf("%-34s %s\n", "offset sent to chrony", feed.failure.c_str());
        return 1;
    }
    std::vector<double> errors;
    std::vector<double> afterByte;
    for (const FeedSample& s : feed.samples) {
        errors.push_back(s.errorMs);
        // Samples without a matching byte are left out, because their default of 0.0 would pass
        // for a perfect result.
        if (s.byteRecorded) afterByte.push_back(s.afterByteErrorMs);
    }
    printRow("offset sent to chrony", errors, static_cast<int>(errors.size()));
    // With no byte matched, the row is dropped, since printRow cannot take an empty list.
    if (!afterByte.empty())
        printRow("  without the simulator's lateness", afterByte,
                 static_cast<int>(afterByte.size()));
    std::printf("\nset: value set minus the receiver's time at that instant; sent: offset in "
                "the sample minus the receiver's true offset at its instant\n");
    return 0;
}
