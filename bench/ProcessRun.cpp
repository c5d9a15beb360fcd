/*
 * Runs the chosen program once per sample against one simulator that stays up for the whole mode,
 * and turns what they leave in a temporary folder into clock errors, CPU and wall times. Each run
 * is spawned, waited for and matched with its own set: the baseline prints it to its output, the
 * other program adds it to a log shared by the runs. The simulator's record of replies then tells
 * how late those before that set were. Runs follow one another, so the log's length before a run
 * marks where its entry begins.
 */
#include "bench/ProcessRun.h"

#include "bench/BenchProcesses.h"

#include "core/settings/SettingsKeys.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrine::bench {
namespace {

std::int64_t bootNs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The simulator process, stopped by its id when the mode is done.
class ReceiverProcess {
public:
    ReceiverProcess(const std::string& program, const std::string& link, const std::string& record,
                    const std::string& out)
        : pid_(spawnWithoutClockRight(
              {program, "--normal-priority", "--link", link, "--record", record}, {}, out)) {
        // The device link is the sign that the simulator is ready; 300 polls of 10 ms allow it
        // about 3 s.
        for (int i = 0; i < 300 && access(link.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (access(link.c_str(), F_OK) != 0) throw std::runtime_error("no simulator device");
    }
    ~ReceiverProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_;
};

} // namespace

ModeResult runProcessMode(BenchMode mode, int runs, double pcOffsetSeconds,
                          const ProcessPaths& paths) {
    ModeResult result;
    result.mode = mode;
    result.processes = true;
    char pattern[] = "/tmp/tavrine-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        result.failure = "no temporary folder";
        return result;
    }
    const std::string dir = pattern;
    try {
        const std::string device = dir + "/jjy";
        const std::string replies = dir + "/replies";
        // Lives inside the try block, so the simulator is stopped and reaped before the folder is
        // removed, on failure too.
        ReceiverProcess receiver(paths.receiverSim, device, replies, dir + "/receiver.out");
        const std::string settings = dir + "/tavrine.ini";
        // Maps the port name COM3 to the simulator's device link.
        std::ofstream(settings) << "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n[Ports]\r\nCOM3="
                                << device << "\r\n";
        const std::string setLog = dir + "/sets";
        const std::string offset = std::to_string(pcOffsetSeconds);
        for (int i = 0; i < runs; ++i) {
            RunSample sample;
            const std::string out = dir + "/run.out";
            const bool baseline = mode == BenchMode::Baseline;
            const std::size_t setsBefore = readAll(setLog).size();
            const std::int64_t start = bootNs();
            const pid_t pid =
                baseline
                    ? spawnWithoutClockRight({paths.baselineRun, device, offset}, {}, out)
                    : spawnWithoutClockRight(
                          {paths.syncSim, "--config", settings, "--log-dir", dir, "--no-adjust",
                           "0"},
                          {"TAVRINE_SIM_OFFSET=" + offset, "TAVRINE_SIM_SET_LOG=" + setLog}, out);
            int status = 0;
            rusage usage{};
            // Unlike waitpid, wait4 also hands back the resource usage of this one child.
            wait4(pid, &status, 0, &usage);
            sample.wallMs = static_cast<double>(bootNs() - start) / 1e6;
            sample.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            const std::string set = baseline ? readAll(out) : readAll(setLog).substr(setsBefore);
            long long value = 0, real = 0;
            // Both numbers are nanoseconds; a value 2,500,000 above the real time gives an error
            // of +2.5 ms, a clock set ahead. Output without two numbers counts as a run that set
            // nothing.
            if (std::sscanf(set.c_str(), "%lld %lld", &value, &real) == 2) {
                sample.clockSet = true;
                sample.errorMs = static_cast<double>(value - real) / 1e6;
                // The simulator's own lateness: how late after the second boundary it stood
                // for (its clock is this machine's) it wrote the first byte of the least late
                // of the time replies that placed the set, the last ones before it.
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
                std::istringstream lines(readAll(replies));
                std::vector<long long> before;
                for (long long t; lines >> t;)
                    if (t < real) before.push_back(t);
                // Capped at the replies on record, so the start index below cannot wrap around;
                // with none, the loop does not run.
                const std::size_t placing =
                    std::min<std::size_t>(before.size(), baseline ? 1 : DefaultTimeReplies);
                for (std::size_t k = before.size() - placing; k < before.size(); ++k) {
                    // The remainder within the second is folded to the nearest boundary:
                    // 999,900,000 ns becomes -100,000 ns, a reply 100 µs early, not almost a
                    // second late.
                    long long lag = before[k] % 1000000000;
                    if (lag > 500000000) lag -= 1000000000;
                    const double lagUs = static_cast<double>(lag) / 1e3;
                    // The first reply looked at always replaces the default, and later ones only
                    // when they are less late.
                    if (k == before.size() - placing || lagUs < sample.replyLagUs)
                        sample.replyLagUs = lagUs;
                }
            } else {
                sample.lastStatus = readAll(out) + readAll(out + ".err");
            }
            result.runs.push_back(sample);
            std::fprintf(stderr, "%s: run %d/%d %s\n", modeName(mode), i + 1, runs,
                         sample.clockSet ? "set" : "no set");
        }
    } catch (const std::exception& e) {
        // Runs finished before the exception stay in the result beside the failure text.
        result.failure = e.what();
    }
    std::filesystem::remove_all(dir);
    return result;
}

} // namespace tavrine::bench
