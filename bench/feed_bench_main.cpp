// Measures how precisely the samples of the feed give the receiver's offset, beside how precisely
// a run sets the clock. The feed runs as a user runs it (tavrine-sync-sim --chrony-socket, a
// process of its own) against the receiver simulator (another process, at normal priority) whose
// clock is a known offset from this machine's; the samples arrive at a socket standing in for
// chronyd's. With --servers, the feed instead serves real servers as the tests run them (chronyd
// by its socket, chronyd by the NTP shared memory, ntpsec's ntpd by the shared memory, one after
// the other), and what each server itself reports of the receiver is printed beside the truth.
// Prints a report; never changes this machine's clock.
#include "bench/AlignmentReport.h"
#include "bench/BenchProcesses.h"
#include "bench/ProcessRun.h"
#include "tests/support/TimeServers.h"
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
#include <optional>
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

// With --servers, sets is parsed but has no effect: that path measures no set runs.
struct Options {
    int samples = 40;
    int sets = 20;
    bool realtime = false;
    bool load = false;
    bool servers = false;
};

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: tavrine-bench-feed [--samples N] [--sets N] [--realtime] [--load]\n"
                 "       tavrine-bench-feed --servers [--samples N] [--realtime] [--load]\n"
                 "  --samples N  samples of the feed to measure (default 40, about 3 s each),\n"
                 "               with --servers for each server\n"
                 "  --sets N     set runs of ours measured beside (default 20, about 4 s each;\n"
                 "               0: none)\n"
                 "  --servers    feed real servers (chronyd, ntpd from build/chrony and\n"
                 "               build/ntpsec, or TAVRINE_CHRONY_DIR and TAVRINE_NTPSEC_DIR;\n"
                 "               scripts/fetch-server.sh puts them there) and print what each\n"
                 "               reports; as root, which their private namespaces need\n"
                 "  --realtime   run the feed at real-time priority (chrt -f 10), as the systemd\n"
                 "               unit runs it\n"
                 "  --load       keep every CPU busy with threads at normal priority meanwhile\n");
}

// Accepts 0 to 10000 with nothing after the digits, so "12x" fails; count is left as it was on
// failure. Callers that cannot work with 0 must refuse it themselves, as --samples does.
bool parseCount(const char* text, int& count) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 10000) return false;
    count = static_cast<int>(value);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last fails the i + 1 < argc test, matches no
        // other branch and ends in the refusal at the bottom, so argv is not read past its end.
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
            if (!parseCount(argv[++i], options.samples) || options.samples < 1) return false;
        } else if (std::strcmp(argv[i], "--sets") == 0 && i + 1 < argc) {
            if (!parseCount(argv[++i], options.sets)) return false;
        } else if (std::strcmp(argv[i], "--realtime") == 0) {
            options.realtime = true;
        } else if (std::strcmp(argv[i], "--load") == 0) {
            options.load = true;
        } else if (std::strcmp(argv[i], "--servers") == 0) {
            options.servers = true;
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
        // The wait has no time limit: the destructor returns once the child has ended, so its
        // files can be removed afterwards and no zombie is left.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and wait for the same process id a second time, when it may already
    // belong to another process.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = -1;
};

struct FeedSample {
    double errorMs = 0.0;          // sent offset minus the receiver's true offset
    double afterByteErrorMs = 0.0; // the same had the simulator written on its boundary
    // While false, afterByteErrorMs is a placeholder 0 and must stay out of the statistics; main
    // checks this before it uses the value.
    bool byteRecorded = false;
};

struct FeedResult {
    std::vector<FeedSample> samples;
    std::string failure;
};

// Reads whitespace-separated nanosecond instants up to the first thing that is not a number. A
// file that cannot be opened gives an empty list, and the samples then count as having no recorded
// byte.
std::vector<long long> recordedFirstBytes(const std::string& path) {
    std::vector<long long> instants;
    std::ifstream in(path);
    for (long long t; in >> t;)
        instants.push_back(t);
    return instants;
}

// Starts the simulator, then the feed, collects the wanted number of samples and afterwards pairs
// them with the simulator's own record of its bytes. Problems inside the try block are returned as
// text in failure, so the caller can still print the set runs' results.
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
        // Up to 300 waits of 10 ms, about 3 s, for the simulator to make its device link; the
        // feed's settings name that link, so it has to exist before the feed starts.
        for (int i = 0; i < 300 && access(device.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(10ms);
        if (access(device.c_str(), F_OK) != 0) throw std::runtime_error("no simulator device");
        const std::string settings = dir + "/tavrine.ini";
        std::ofstream(settings) << "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n[Ports]\r\nCOM3="
                                << device << "\r\n";
        // Declared before the feed and after the simulator: locals go in reverse order, so the
        // feed is stopped first, while its socket and its receiver are still there.
        tavrine::sim::ChronySocketListener chronyd(dir + "/chrony.sock");
        std::vector<std::string> feedLine = {TAVRINE_SYNC_SIM_PATH, "--config",   settings,
                                             "--log-dir",           dir,          "--chrony-socket",
                                             chronyd.path(),        "--interval", "1"};
        // chrt replaces itself with the program it starts, so the child's process id is the feed's
        // own and the SIGTERM at the end still reaches it.
        if (options.realtime) feedLine.insert(feedLine.begin(), {"/usr/bin/chrt", "-f", "10"});
        // Offset 0 keeps the simulated PC clock on this machine's time. The true offset of the
        // receiver is then exactly ReceiverAheadSeconds, which the error calculation below relies
        // on.
        Child feed(feedLine, {"TAVRINE_SIM_OFFSET=0"}, dir + "/feed.out");

        std::vector<tavrine::sim::ReceivedChronySample> received;
        while (static_cast<int>(received.size()) < options.samples) {
            // The 15 s limit starts again for each sample, so a long measurement is not cut short,
            // but a feed that falls silent ends it. Samples already received are then dropped, as
            // they are turned into results only after this loop.
            const auto sample = chronyd.receive(15000ms);
            if (!sample) throw std::runtime_error("no sample within 15 s");
            received.push_back(*sample);
            std::fprintf(stderr, "feed: sample %zu/%d\n", received.size(), options.samples);
        }
        std::this_thread::sleep_for(120ms); // the simulator records its bytes every 50 ms
        const std::vector<long long> firstBytes = recordedFirstBytes(replies);
        for (const auto& s : received) {
            FeedSample sample;
            // A sent offset of 0.3004 s against the true 0.3 s gives +0.4 ms; a negative error
            // means the sample puts the receiver behind where it is.
            sample.errorMs = (s.offsetSeconds - ReceiverAheadSeconds) * 1e3;
            // The simulator's byte this sample was taken from: the one written nearest to when
            // the program saw it (the PC clock is this machine's; the simulator's record of its
            // instant is good to microseconds, so it may seem a little after).
            long long written = 0;
            // Accepts a byte within 100 ms on either side, which is narrow against the seconds
            // between samples. If several fitted, the last in the file would be taken; if none
            // does, written stays 0 and the sample is marked as having no byte.
            for (long long t : firstBytes)
                if (std::llabs(t - s.unixNs()) < 100'000'000) written = t;
            if (written > 0) {
                sample.byteRecorded = true;
                // Takes the simulator's own lateness out by measuring from the byte's real write:
                // a byte written 0.15 ms before the program saw it gives -0.15 ms, the delay of
                // delivery and wake-up alone.
                sample.afterByteErrorMs = static_cast<double>(written - s.unixNs()) / 1e6;
            }
            result.samples.push_back(sample);
        }
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    // Stands after the try block so that the folder also goes after a failure. By then the
    // children have left their scope and ended, so none of them still writes into it.
    std::filesystem::remove_all(dir);
    return result;
}

// The errors must not be empty, since the maximum is dereferenced; the callers see to that. The
// signed median stands beside the absolute figures to show a bias: -0.3, -0.1 and 0.2 give a
// median |e| of 0.2, a maximum of 0.3 and a median e of -0.1.
void printRow(const char* name, std::vector<double> errors, int count) {
    std::vector<double> absolute;
    for (double e : errors)
        absolute.push_back(std::fabs(e));
    std::printf("%-34s %9.3f ms %9.3f ms %9.3f ms %+10.3f ms %5d\n", name, median(absolute),
                nearestRankPercentile(absolute, 0.95),
                *std::max_element(absolute.begin(), absolute.end()), median(errors), count);
}

// --- What real servers report of the feed -------------------------------------------------

enum class Server { ChronydSocket, ChronydShm, Ntpd };

// The server's configuration, the feed's --ntp-shm and the reading of ntpd's logs must all agree
// on this unit, so they share the constant. The names printed by serverName spell out the 2 and
// have to be changed with it.
constexpr int NtpShmUnit = 2;

// The optional values stay empty when the server's answer held no such figure, and print as "?",
// which keeps them apart from a real 0.
struct ServerResult {
    std::string name;
    int samples = 0; // what the server counted as taken
    std::optional<double> offsetSeconds;
    std::optional<double> jitterSeconds;
    std::vector<double> loggedErrorsMs; // each value the server logged minus the truth
    std::string failure;
};

// A temporary folder of this process's alone, removed with everything in it.
class BenchFolder {
public:
    BenchFolder() {
        char pattern[] = "/tmp/tavrine-bench-servers-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~BenchFolder() {
        // The form of remove_all with an error code is used so that a failed removal is ignored;
        // an exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A file that does not exist reads as empty text. The sample count depends on this, because it
// looks at server logs that may not have been created yet.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string chronyFolder() {
    return tavrine::test::serverFolder("TAVRINE_CHRONY_DIR", TAVRINE_DEFAULT_CHRONY_DIR);
}

std::string ntpsecFolder() {
    return tavrine::test::serverFolder("TAVRINE_NTPSEC_DIR", TAVRINE_DEFAULT_NTPSEC_DIR);
}

const char* serverName(Server server) {
    switch (server) {
    case Server::ChronydSocket:
        return "chronyd, refclock SOCK";
    case Server::ChronydShm:
        return "chronyd, refclock SHM 2";
    case Server::Ntpd:
        return "ntpd (ntpsec), refclock shm 2";
    }
    return "";
}

// The feed serves one server, as the tests run it, until the server has taken `samples`; then
// what the server says of the receiver, and what it logged of each sample.
ServerResult measureServer(Server server, const Options& options) {
    namespace ts = tavrine::test;
    // Whatever goes wrong below is caught and put into failure, so one server that is missing or
    // does not work leaves the others to be measured.
    ServerResult result;
    result.name = serverName(server);
    try {
        const bool ntpd = server == Server::Ntpd;
        const std::string chrony = chronyFolder();
        const std::string ntpsec = ntpsecFolder();
        const std::string daemonPath =
            ntpd ? ntpsec + "/usr/sbin/ntpd" : chrony + "/usr/sbin/chronyd";
        // Checked before any folder, namespace or process is made, so a server that was not
        // fetched costs nothing and the message names the command that fetches it.
        if (access(daemonPath.c_str(), X_OK) != 0)
            throw std::runtime_error("no " + daemonPath + " (scripts/fetch-server.sh " +
                                     (ntpd ? "ntpsec " + ntpsec : "chrony " + chrony) + ")");
        if (ntpd && !ts::ntpqMissing().empty()) throw std::runtime_error(ts::ntpqMissing());

        // Declared first so that it is destroyed last: the namespaces, the simulator, the server
        // and the feed all go before the folder that holds their files.
        BenchFolder folder;
        const std::string dir = folder.path();
        ts::PrivateNamespaces namespaces(ntpd, dir);
        if (!namespaces.failure().empty()) throw std::runtime_error(namespaces.failure());
        const std::string device = dir + "/jjy";
        Child receiver({TAVRINE_RECEIVER_SIM_PATH, "--normal-priority", "--offset",
                        std::to_string(ReceiverAheadSeconds), "--link", device},
                       {}, dir + "/receiver.out");
        for (int i = 0; i < 300 && access(device.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(10ms);
        if (access(device.c_str(), F_OK) != 0) throw std::runtime_error("no simulator device");
        const std::string settings = dir + "/tavrine.ini";
        std::ofstream(settings) << "[Tavrine]\r\nCOM=COM3\r\nNoAdjustTime=0\r\n[Ports]\r\nCOM3="
                                << device << "\r\n";

        const std::string socket = dir + "/tavrine.sock";
        std::vector<std::string> feedArguments = {"--config", settings, "--log-dir", dir};
        // Filled in one of the two branches below but declared out here, so that the server
        // outlives the branch that starts it and is destroyed after the feed.
        std::unique_ptr<ts::Process> daemon;
        if (ntpd) {
            ts::writeNtpConfig(dir, ts::ntpRefclockLine(NtpShmUnit, "JJY"));
            daemon = std::make_unique<ts::Process>(namespaces.enter(ts::ntpdLine(ntpsec, dir)),
                                                   dir + "/ntpd");
            feedArguments.insert(feedArguments.end(), {"--ntp-shm", std::to_string(NtpShmUnit)});
        } else {
            const bool shm = server == Server::ChronydShm;
            // With filter 1 chronyd does not merge several samples into one, and poll 0 makes its
            // interval 2^0 = 1 s, so the samples of the feed are judged one by one. For SOCK the
            // path here must be the one given to --chrony-socket below.
            ts::writeChronyConfig(dir, {(shm ? "refclock SHM " + std::to_string(NtpShmUnit)
                                             : "refclock SOCK " + socket) +
                                        " refid JJY poll 0 filter 1 precision 1e-4"});
            daemon = std::make_unique<ts::Process>(namespaces.enter(ts::chronydLine(chrony, dir)),
                                                   dir + "/chronyd");
            // Gives chronyd up to 100 times 100 ms, 10 s, to write its pid file before the feed
            // starts. Running out of time is no error here: a server that takes no samples is
            // caught by the deadline of the counting loop.
            for (int i = 0; i < 100 && access((dir + "/chronyd.pid").c_str(), F_OK) != 0; ++i)
                std::this_thread::sleep_for(100ms);
            if (shm)
                feedArguments.insert(feedArguments.end(),
                                     {"--ntp-shm", std::to_string(NtpShmUnit)});
            else
                feedArguments.insert(feedArguments.end(), {"--chrony-socket", socket});
        }
        feedArguments.insert(feedArguments.end(), {"--interval", "1"});
        // The offset variable goes in through env because this command line, unlike the Child
        // above, is started without a list of extra environment values. It has to come before the
        // program's own words.
        std::vector<std::string> feedLine = {"/usr/bin/env", "TAVRINE_SIM_OFFSET=0"};
        for (const std::string& word :
             ts::commandLine(TAVRINE_SYNC_SIM_PATH, feedArguments, options.realtime))
            feedLine.push_back(word);
        ts::Process feed(namespaces.enter(feedLine), dir + "/feed");

        // Counts from the whole log each time instead of keeping a running total, so a call may
        // come at any moment and nothing is counted twice. For chronyd the count is the number of
        // samples in refclocks.log, for ntpd the sum over its polls.
        auto taken = [&] {
            if (!ntpd)
                return static_cast<int>(
                    ts::chronyRefclockSamples(readText(dir + "/refclocks.log"), "JJY").size());
            int good = 0;
            // One poll can cover several samples, so their good counts are added: polls with 2, 0
            // and 1 make 3, not 3 polls or 2 useful ones.
            for (const ts::ShmPoll& poll :
                 ts::ntpShmPolls(readText(dir + "/clockstats"), NtpShmUnit))
                good += poll.good;
            return good;
        };
        // Allows 10 s a sample and 60 s for the start: 40 samples have 460 s. This is one limit
        // for the whole measurement, not one for each sample.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(10 * options.samples + 60);
        // The count is stored in the result as part of the condition, so it is current when the
        // loop ends or throws. seen holds the last count printed and changes inside the fprintf
        // call, which limits progress lines to rounds where the count moved.
        for (int seen = 0; (result.samples = taken()) < options.samples;) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("only " + std::to_string(result.samples) +
                                         " samples taken in time");
            if (result.samples != seen)
                std::fprintf(stderr, "%s: sample %d/%d\n", result.name.c_str(),
                             seen = result.samples, options.samples);
            std::this_thread::sleep_for(1s);
        }

        // The server is asked while it and the feed are still running, since ntpq and chronyc get
        // their answers from the live daemon.
        if (ntpd) {
            const std::string peers =
                ts::outputOf(namespaces.enter(ts::ntpqLine(ntpsec, {"-p"})), dir + "/ntpq");
            if (const auto source = ts::ntpSource(peers, NtpShmUnit)) {
                result.offsetSeconds = source->offsetSeconds;
                result.jitterSeconds = source->jitterSeconds;
            }
            for (const ts::ServerSample& s :
                 ts::ntpPeerstatsSamples(readText(dir + "/peerstats"), NtpShmUnit))
                result.loggedErrorsMs.push_back((s.offsetSeconds - ReceiverAheadSeconds) * 1e3);
        } else {
            auto ask = [&](const std::string& command) {
                return ts::outputOf(namespaces.enter(ts::chronycLine(chrony, dir, command)),
                                    dir + "/chronyc");
            };
            const std::string sources = ask("sources");
            const std::string sourcestats = ask("sourcestats");
            // For chronyd the offset comes from tracking and the jitter from the source's own
            // statistics, so one can be present without the other.
            result.offsetSeconds = ts::chronyClockOffset(ask("tracking"));
            if (const auto source = ts::chronySource(sources, sourcestats, "JJY"))
                result.jitterSeconds = source->jitterSeconds;
            // The log is read again here and may have grown since the loop ended, so the number of
            // logged errors can be above the sample count shown beside it.
            for (const ts::ServerSample& s :
                 ts::chronyRefclockSamples(readText(dir + "/refclocks.log"), "JJY"))
                result.loggedErrorsMs.push_back((s.offsetSeconds - ReceiverAheadSeconds) * 1e3);
        }
        // The feed stops before the server it writes to. These lines are passed over when
        // something above throws.
        feed.stop(SIGTERM, 15s);
        daemon->stop(SIGTERM, 15s);
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    return result;
}

// Text without a line break comes back whole: find then gives npos, which substr takes as "to the
// end".
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

int runServers(const Options& options) {
    std::printf("time server benchmark: each server fed until it has taken %d samples (the feed "
                "at %s priority, a query run every second)\n",
                options.samples, options.realtime ? "real-time" : "normal");
    std::printf("the receiver simulator a process at normal priority, its clock %+.3f ms off "
                "this machine's (the truth)%s\n",
                ReceiverAheadSeconds * 1e3, options.load ? "; every CPU kept busy meanwhile" : "");
    {
        char pattern[] = "/tmp/tavrine-bench-versions-XXXXXX";
        // The folder holds nothing but the output of the version queries. If it cannot be made,
        // the line of versions is left out and the benchmark goes on.
        if (mkdtemp(pattern)) {
            const std::string dir = pattern;
            std::printf("servers: %s; %s\n",
                        firstLine(tavrine::test::outputOf(
                                      {chronyFolder() + "/usr/sbin/chronyd", "-v"}, dir + "/v"))
                            .c_str(),
                        firstLine(tavrine::test::outputOf(
                                      {ntpsecFolder() + "/usr/sbin/ntpd", "--version"}, dir + "/v"))
                            .c_str());
            std::filesystem::remove_all(dir);
        }
    }
    std::printf("load average before: %s; %u CPUs\n", loadAverage().c_str(),
                std::thread::hardware_concurrency());
    // Output to a pipe or file is held in a buffer, so without this the heading would not show
    // during a run that takes minutes.
    std::fflush(stdout);

    // Lives until the function returns, so the load covers all the servers and also the reading of
    // the load average after them.
    BusyLoad load(options.load);
    std::vector<ServerResult> results;
    // One server at a time, so that they do not compete for the CPU and disturb each other's
    // timing.
    for (Server server : {Server::ChronydSocket, Server::ChronydShm, Server::Ntpd})
        results.push_back(measureServer(server, options));
    std::printf("load average after: %s\n\n", loadAverage().c_str());

    std::printf("%-30s %7s %13s %13s %11s %12s %12s %5s\n", "", "", "offset", "", "jitter",
                "logged |e|", "logged |e|", "");
    std::printf("%-30s %7s %13s %13s %11s %12s %12s %5s\n", "server (as it reports)", "samples",
                "reported", "minus truth", "reported", "median", "max", "n");
    int failures = 0;
    for (const ServerResult& r : results) {
        // A failed server gets its reason in place of figures, and the table goes on; a single
        // failure is enough to make the exit code 1.
        if (!r.failure.empty()) {
            std::printf("%-30s %s\n", r.name.c_str(), r.failure.c_str());
            ++failures;
            continue;
        }
        std::vector<double> absolute;
        for (double e : r.loggedErrorsMs)
            absolute.push_back(std::fabs(e));
        // Takes seconds and prints milliseconds, with a forced sign for offsets, where the
        // direction matters: 0.30012 becomes "+300.120 ms". Jitter has no direction and goes
        // without.
        auto ms = [](const std::optional<double>& seconds, bool sign) {
            char text[32] = "?";
            if (seconds)
                std::snprintf(text, sizeof text, sign ? "%+.3f ms" : "%.3f ms", *seconds * 1e3);
            return std::string(text);
        };
        // Worked out only when an offset was reported, or a missing answer would look like an
        // error of -300 ms. A report of 0.30012 s gives +0.120 ms.
        const std::optional<double> error =
            r.offsetSeconds ? std::optional<double>(*r.offsetSeconds - ReceiverAheadSeconds)
                            : std::nullopt;
        // With nothing logged the median and maximum print as 0.000, because neither can be taken
        // of an empty list; the n of 0 at the end of the row tells this from perfect agreement.
        std::printf("%-30s %7d %13s %13s %11s %9.3f ms %9.3f ms %5zu\n", r.name.c_str(), r.samples,
                    ms(r.offsetSeconds, true).c_str(), ms(error, true).c_str(),
                    ms(r.jitterSeconds, false).c_str(), absolute.empty() ? 0.0 : median(absolute),
                    absolute.empty() ? 0.0 : *std::max_element(absolute.begin(), absolute.end()),
                    absolute.size());
    }
    std::printf(
        "\noffset reported: chronyd's \"System time\" of `chronyc tracking` (with -x it never "
        "adjusts the clock:\n"
        "  the offset it would correct), ntpd's offset of `ntpq -p`\n"
        "jitter reported: the source's \"Std Dev\" of `chronyc sourcestats`, the jitter of "
        "`ntpq -p`\n"
        "logged: each raw sample of chronyd's refclocks.log, each update of ntpd's peerstats "
        "(the mean of one\n"
        "  2 s poll's samples), minus the truth\n");
    return failures == 0 ? 0 : 1;
}

} // namespace

// Returns 2 for a bad command line, 1 when the feed or a server could not be measured, otherwise
// 0. Set runs that fail are shown in the table but do not change the code.
int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        printUsage(stderr);
        return 2;
    }
    if (options.servers) return runServers(options);
    std::printf("chrony feed benchmark: %d samples of the feed (%s priority), %d set runs of "
                "ours beside\n",
                options.samples, options.realtime ? "real-time" : "normal", options.sets);
    std::printf("the receiver simulator a process at normal priority, %+.1f s off this machine; "
                "each program a process of its own%s\n",
                ReceiverAheadSeconds, options.load ? "; every CPU kept busy meanwhile" : "");
    std::printf("load average before: %s; %u CPUs\n", loadAverage().c_str(),
                std::thread::hardware_concurrency());
    std::fflush(stdout);

    BusyLoad load(options.load);
    // The set runs start after the feed has been measured and stopped, so the two do not load the
    // machine at the same time.
    const FeedResult feed = measureFeed(options);
    ModeResult sets{BenchMode::Ours, {}, {}};
    // The PC clock is 0.3 s behind the receiver, the same gap as ReceiverAheadSeconds seen from
    // the other side, so change both together. The baseline program's path is empty because this
    // mode is not asked for.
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
    // Looked at after the set row is printed, so a broken feed does not lose that result. Past
    // this point there is at least one sample, as --samples refuses 0, and printRow can take the
    // list.
    if (!feed.failure.empty()) {
        std::printf("%-34s %s\n", "offset sent to chrony", feed.failure.c_str());
        return 1;
    }
    std::vector<double> errors;
    std::vector<double> afterByte;
    for (const FeedSample& s : feed.samples) {
        errors.push_back(s.errorMs);
        // Samples without a matching byte are left out here but counted in the row before, so the
        // second row's n can be smaller.
        if (s.byteRecorded) afterByte.push_back(s.afterByteErrorMs);
    }
    printRow("offset sent to chrony", errors, static_cast<int>(errors.size()));
    if (!afterByte.empty())
        printRow("  without the simulator's lateness", afterByte,
                 static_cast<int>(afterByte.size()));
    std::printf("\nset: value set minus the receiver's time at that instant; sent: offset in "
                "the sample minus the receiver's true offset at its instant\n");
    return 0;
}
