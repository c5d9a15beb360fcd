/*
 * Runs chrony and ntpsec against reference clocks and reads back what they report. A config writer
 * and a line builder prepare each server, Process runs the line with its output going to files,
 * and PrivateNamespaces can wrap a line so that it runs in an IPC namespace, and if asked a
 * network, of its own. The parsers then turn logs and query output into samples, polls and
 * reports, with times in nanoseconds since the Unix epoch and offsets in seconds. A config must be
 * written before its server starts, because the command line only names the file.
 */
#include "tests/support/TimeServers.h"

#include "tests/support/WithoutClockRight.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened reads as empty text, so callers see no difference between a missing
// file and an empty one.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Seconds since the Unix epoch of ntpd's statistics stamps: Modified Julian Day and seconds of
// that day (UTC).
std::int64_t ntpStampNs(long mjd, double seconds) {
    // Day 40587 is 1 January 1970, so day 40588 with 1.5 seconds gives 86401.5 s, as nanoseconds.
    // The day part is computed in whole numbers, which keeps the large figure exact.
    return (static_cast<std::int64_t>(mjd) - 40587) * 86400 * 1'000'000'000 +
           static_cast<std::int64_t>(seconds * 1e9);
}

// chronyc's figures: a number and its unit (ns, us, ms, s).
double chronySeconds(const std::string& number, const std::string& unit) {
    const double value = std::stod(number);
    if (unit == "ns") return value * 1e-9;
    if (unit == "us") return value * 1e-6;
    if (unit == "ms") return value * 1e-3;
    // What is left is "s": the pattern in chronySource lets no other unit through.
    return value;
}

std::string lineName(int unit) {
    return "SHM(" + std::to_string(unit) + ")";
}

} // namespace

std::string serverFolder(const char* variable, const std::string& fallback) {
    // A variable that is set but empty counts as not set.
    const char* folder = std::getenv(variable);
    return folder && *folder ? folder : fallback;
}

// On the same scale as the parsed samples' times, so that a stretch of the test can be matched
// with them.
std::int64_t realNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::vector<std::string> commandLine(const std::string& program,
                                     const std::vector<std::string>& arguments, bool realtime) {
    // The words withoutClockRight gives come first, then chrt if used, then the program, as each
    // one starts what follows it.
    std::vector<std::string> line = withoutClockRight({});
    rlimit rtprio{};
    // Real-time priority 10 is asked for only where root or the user's limit allows it; otherwise
    // chrt would fail and the program would not start at all.
    if (realtime &&
        (::geteuid() == 0 || (::getrlimit(RLIMIT_RTPRIO, &rtprio) == 0 && rtprio.rlim_cur >= 10)))
        line.insert(line.end(), {"/usr/bin/chrt", "-f", "10"});
    line.push_back(program);
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

Process::Process(const std::vector<std::string>& line, const std::string& stem) : stem_(stem) {
    // posix_spawn takes pointers to writable characters, so they point into this copy, which must
    // stay alive and unchanged until the call returns.
    std::vector<std::string> argv = line;
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both output files are emptied at each start, so a second process with the same stem
    // overwrites what the first one wrote.
    posix_spawn_file_actions_addopen(&actions, 1, (stem + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (stem + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This call does not search PATH, so the line's first word has to be a path to the program.
    const int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + line.front() + ": " + std::strerror(error));
    }
}

Process::~Process() {
    // The guard matters: pid_ is -1 once the child has been collected, and kill with -1 would
    // signal every process this user may signal. The wait after the kill leaves no zombie behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Process::running() {
    if (pid_ <= 0) return false;
    // Zero means the child still runs. Any other answer ends the tracking here and drops the exit
    // code, so a later wait() returns -1.
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

// Returns the exit code, or -1 when the child was ended by a signal, ran past the timeout and was
// killed, or had been collected already.
int Process::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    pid_t done;
    // The child is asked about before the clock is, so one that ends during the last sleep still
    // gives its exit code.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    if (done == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
    }
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program that handles the signal and exits gives its own code; one that the signal ends gives
// -1. One that ignores it is killed by wait() at the timeout.
int Process::stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    return wait(timeout);
}

std::string Process::out() const {
    return fileText(stem_ + ".out");
}

std::string Process::err() const {
    return fileText(stem_ + ".err");
}

std::string outputOf(const std::vector<std::string>& line, const std::string& stem,
                     std::chrono::milliseconds timeout) {
    Process query(line, stem);
    // The exit code is not passed on: a query that failed or was killed at the timeout returns
    // whatever it had written to its standard output.
    query.wait(timeout);
    return query.out();
}

PrivateNamespaces::PrivateNamespaces(bool network, const std::string& folder)
    : network_(network), ownUser_(::geteuid() != 0) {
    // An ordinary user may make these namespaces only inside a user namespace of their own, hence
    // the mapping option added below when this is not root.
    std::vector<std::string> line = {"/usr/bin/unshare", "--ipc"};
    if (network_) line.push_back("--net");
    if (ownUser_) line.push_back(network_ ? "--map-root-user" : "--map-current-user");
    // Namespaces last while a process is in them, so a sleeping one holds them open. unshare
    // replaces itself with sleep, so the pid stays the same and serves nsenter as its target.
    line.insert(line.end(), {"--", "/bin/sleep", "infinity"});
    std::vector<std::string> needed = {"/usr/bin/unshare", "/usr/bin/nsenter"};
    if (network_) needed.push_back("/usr/sbin/ip");
    // Checked before anything starts, so that the failure names the missing program and no holder
    // is left running.
    for (const std::string& program : needed)
        if (::access(program.c_str(), X_OK) != 0) {
            failure_ = "no " + program;
            return;
        }
    holder_ = std::make_unique<Process>(line, folder + "/namespaces");
    // Ready once the holder sleeps in an IPC namespace other than this process's (unshare has
    // then written the user mapping too).
    struct stat own {};
    ::stat("/proc/self/ns/ipc", &own);
    const std::string proc = "/proc/" + std::to_string(holder_->pid());
    bool ready = false;
    // Waits up to about three seconds, in steps of 10 ms, and gives up at once when the holder
    // exits.
    for (int i = 0; i < 300 && !ready && holder_->running(); ++i) {
        struct stat held {};
        std::error_code ec;
        ready = ::stat((proc + "/ns/ipc").c_str(), &held) == 0 && held.st_ino != own.st_ino &&
                std::filesystem::read_symlink(proc + "/exe", ec).filename() == "sleep";
        if (!ready) std::this_thread::sleep_for(10ms);
    }
    if (!ready || !holder_->running()) {
        // Without a holder there is no pid to enter, so enter() must not be called after this
        // failure.
        holder_.reset();
        failure_ = "no private namespaces (" + std::string(ownUser_ ? "user, " : "") + "IPC" +
                   (network_ ? ", network" : "") + "): " + fileText(folder + "/namespaces.err");
        return;
    }
    if (network_) {
        Process up(enter({"/usr/sbin/ip", "link", "set", "lo", "up"}), folder + "/loopback");
        if (up.wait(10s) != 0) failure_ = "no loopback in the network namespace: " + up.err();
    }
}

PrivateNamespaces::~PrivateNamespaces() {
    // With the holder gone, and any process that entered, the kernel drops the IPC namespace
    // together with the shared-memory segments made in it.
    if (holder_) holder_->stop(SIGKILL, 5s);
}

std::vector<std::string> PrivateNamespaces::enter(const std::vector<std::string>& line) const {
    std::vector<std::string> entered = {"/usr/bin/nsenter", "-t", std::to_string(holder_->pid())};
    // In a user namespace of its own this user is what it is mapped to there (root where the
    // network namespace needs it), not the user nsenter would switch to.
    if (ownUser_) entered.insert(entered.end(), {"--user", "--preserve-credentials"});
    entered.push_back("--ipc");
    if (network_) entered.push_back("--net");
    // Ends nsenter's own options, so that those of the wrapped program are passed on to it
    // untouched.
    entered.push_back("--");
    entered.insert(entered.end(), line.begin(), line.end());
    return entered;
}

FaultStretch runReceiverFaults(sim::ReceiverSimulator& receiver,
                               const sim::ReceiverBehaviour& sound) {
    FaultStretch stretch;
    // Taken before the first fault is set, as the end is taken before the sound behaviour returns.
    // The stretch lasts about 20 seconds, half for each fault.
    stretch.beginNs = realNowNs();
    sim::ReceiverBehaviour lost = sound;
    lost.statusLines = {"JJY receiving"};
    receiver.setBehaviour(lost);
    // Longer than a query run (its seconds placed take some seconds), so that each fault holds
    // a few runs whole.
    std::this_thread::sleep_for(10s);
    sim::ReceiverBehaviour garbled = sound;
    garbled.faults = {{.command = "STIM", .occurrence = 0, .kind = sim::ReplyFaultKind::Garbled}};
    receiver.setBehaviour(garbled);
    std::this_thread::sleep_for(10s);
    stretch.endNs = realNowNs();
    receiver.setBehaviour(sound);
    return stretch;
}

int linesContaining(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        // Counts lines, not occurrences: a line that holds the text twice counts once, and an
        // empty text matches each line.
        return line.find(text) != std::string::npos;
    }));
}

std::string writeChronyConfig(const std::string& dir,
                              const std::vector<std::string>& refclockLines) {
    const passwd* self = ::getpwuid(::geteuid());
    if (!self) throw std::runtime_error("this user has no name");
    std::string text;
    for (const std::string& line : refclockLines)
        text += line + "\n";
    // Both network ports are off, so chronyd can run beside another server and takes commands only
    // through the socket in this folder, the one chronycLine names.
    text += "bindcmdaddress " + dir + "/chronyd.sock\ncmdport 0\nport 0\n";
    // chronyd looks its user up by name; its default one comes only with the installed package.
    text += "user " + std::string(self->pw_name) + "\n";
    text += "driftfile " + dir + "/chrony.drift\npidfile " + dir + "/chronyd.pid\n";
    // This log is the one chronyRefclockSamples parses; without it the server would keep no record
    // of single samples.
    text += "logdir " + dir + "\nlog refclocks\n";
    const std::string path = dir + "/chrony.conf";
    writeText(path, text);
    return path;
}

std::vector<std::string> chronydLine(const std::string& chronyFolder, const std::string& dir) {
    // With -x chronyd leaves the system clock alone, and with -d it stays in the foreground, so
    // that the process started is the server itself and stop() reaches it.
    std::vector<std::string> arguments = {"-x", "-d", "-f", dir + "/chrony.conf"};
    // chronyd 4.3 refuses to start as an ordinary user without -U.
    if (::geteuid() != 0) arguments.push_back("-U");
    return commandLine(chronyFolder + "/usr/sbin/chronyd", arguments);
}

std::vector<std::string> chronycLine(const std::string& chronyFolder, const std::string& dir,
                                     const std::string& command) {
    return {chronyFolder + "/usr/bin/chronyc", "-n", "-h", dir + "/chronyd.sock", command};
}

std::vector<ServerSample> chronyRefclockSamples(const std::string& logText,
                                                const std::string& refid) {
    // "YYYY-MM-DD hh:mm:ss.uuuuuu JJY <n> N 0 <raw offset> ..." (UTC); filtered samples have
    // "-" for the number.
    std::vector<ServerSample> samples;
    std::istringstream lines(logText);
    // Groups 1 to 6 are the date and time, 7 the microseconds, 8 the reference name and 9 the raw
    // offset. The sample number must be digits, which leaves filtered rows out.
    const std::regex raw(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{6}) (\S+) +\d+ \S+ )"
                         R"(\S+ +(\S+) .*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, raw) || m[8] != refid) continue;
        std::tm tm{};
        // tm counts years from 1900 and months from 0, so 2026-11 becomes 126 and 10.
        tm.tm_year = std::stoi(m[1]) - 1900;
        tm.tm_mon = std::stoi(m[2]) - 1;
        tm.tm_mday = std::stoi(m[3]);
        tm.tm_hour = std::stoi(m[4]);
        tm.tm_min = std::stoi(m[5]);
        tm.tm_sec = std::stoi(m[6]);
        // timegm reads the fields as UTC whatever the machine's zone. The six digits are
        // microseconds, so 250000 adds 250,000,000 ns.
        samples.push_back(
            {static_cast<std::int64_t>(timegm(&tm)) * 1'000'000'000 + std::stoll(m[7]) * 1000,
             std::stod(m[9])});
    }
    return samples;
}

std::optional<SourceReport> chronySource(const std::string& sources, const std::string& sourcestats,
                                         const std::string& refid) {
    // sources: "#* JJY   0 0 377 1 ..."; sourcestats: "JJY  NP NR Span Frequency Skew Offset
    // StdDev", the offset that of this machine's clock from the source's.
    std::smatch state;
    // The name goes into the pattern as it is, so it must hold no special characters; the space
    // after it keeps JJY from matching a longer name such as JJY2. Group 2 is the state mark.
    if (!std::regex_search(sources, state, std::regex("(^|\n)#(.) " + refid + " "))) return {};
    std::smatch stats;
    const std::string figure = R"(([-+]?[0-9.]+)(ns|us|ms|s))";
    // The figure pattern has two groups and is used twice: 2 and 3 are the offset and its unit, 4
    // and 5 the deviation and its unit.
    if (!std::regex_search(sourcestats, stats,
                           std::regex("(^|\n)" + refid + R"( +\d+ +\d+ +\S+ +\S+ +\S+ +)" + figure +
                                      " +" + figure)))
        return {};
    SourceReport report;
    report.selected = state[2] == "*";
    // Turned round so that positive means the source is ahead, as in ntpSource: "-250ms" here
    // becomes +0.25.
    report.offsetSeconds = -chronySeconds(stats[2], stats[3]);
    report.jitterSeconds = chronySeconds(stats[4], stats[5]);
    return report;
}

std::optional<double> chronyClockOffset(const std::string& tracking) {
    // "System time     : 0.299747646 seconds slow of NTP time": slow when the reference is ahead.
    std::smatch m;
    if (!std::regex_search(tracking, m,
                           std::regex(R"(System time\s*:\s*([0-9.]+) seconds (slow|fast))")))
        return {};
    // Positive when the machine is behind: 0.3 seconds slow gives +0.3, and 0.3 seconds fast gives
    // -0.3.
    return (m[2] == "slow" ? 1.0 : -1.0) * std::stod(m[1]);
}

std::string ntpRefclockLine(int unit, const std::string& refid) {
    // Poll intervals are powers of two, so 0 for both holds the server at one poll a second.
    return "refclock shm unit " + std::to_string(unit) + " refid " + refid + " minpoll 0 maxpoll 0";
}

std::string writeNtpConfig(const std::string& dir, const std::string& refclockLine) {
    // flag4 makes the driver write its poll counts to clockstats, where ntpShmPolls finds them.
    std::string text = refclockLine + " flag4 1\n";
    // No network peers, and never a hand on the clock: no discipline, no kernel loop.
    text += "disable ntp\ndisable kernel\n";
    // The slash at the end is needed, as ntpd puts this text directly in front of the statistics
    // file names.
    text += "driftfile " + dir + "/ntp.drift\nstatsdir " + dir + "/\n";
    text += "statistics peerstats clockstats\n";
    // Type none keeps one file under a fixed name, with no date added, so a test knows what to
    // open.
    text += "filegen peerstats file peerstats type none enable\n";
    text += "filegen clockstats file clockstats type none enable\n";
    // ntpsec's default refuses queries; ntpq asks from this host.
    text += "restrict 127.0.0.1\nrestrict ::1\n";
    const std::string path = dir + "/ntp.conf";
    writeText(path, text);
    return path;
}

std::vector<std::string> ntpdLine(const std::string& ntpsecFolder, const std::string& dir) {
    // -n keeps ntpd in the foreground, so that the process started is the server and can be
    // signalled and waited for.
    return commandLine(ntpsecFolder + "/usr/sbin/ntpd",
                       {"-n", "-c", dir + "/ntp.conf", "-p", dir + "/ntpd.pid"});
}

std::vector<std::string> ntpqLine(const std::string& ntpsecFolder,
                                  const std::vector<std::string>& arguments) {
    // ntpq is a Python script whose modules lie in the same unpacked folder, so env has to add
    // that folder to Python's search path first.
    std::vector<std::string> line = {
        "/usr/bin/env", "PYTHONPATH=" + ntpsecFolder + "/usr/lib/python3/dist-packages",
        "/usr/bin/python3", ntpsecFolder + "/usr/bin/ntpq", "-n"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    line.push_back("127.0.0.1");
    return line;
}

std::string ntpqMissing() {
    // Empty text means that nothing is missing.
    return ::access("/usr/bin/python3", X_OK) == 0 ? "" : "no /usr/bin/python3 for ntpq";
}

std::vector<ServerSample> ntpPeerstatsSamples(const std::string& peerstatsText, int unit) {
    // "MJD seconds SHM(u) status offset delay dispersion jitter"
    std::vector<ServerSample> samples;
    std::istringstream lines(peerstatsText);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long mjd = 0;
        double seconds = 0.0;
        std::string name;
        std::string status;
        double offset = 0.0;
        // The status is read as text because only its place in the row matters. A row that is cut
        // short or belongs to another unit is passed over.
        if (!(fields >> mjd >> seconds >> name >> status >> offset) || name != lineName(unit))
            continue;
        // A row with an offset of exactly zero gives no sample, so there can be fewer samples than
        // rows for the unit.
        if (offset == 0.0) continue;
        samples.push_back({ntpStampNs(mjd, seconds), offset});
    }
    return samples;
}

std::vector<ShmPoll> ntpShmPolls(const std::string& clockstatsText, int unit) {
    // flag4's line: "MJD seconds SHM(u) polls good notready bad clash"
    std::vector<ShmPoll> polls;
    std::istringstream lines(clockstatsText);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long mjd = 0;
        double seconds = 0.0;
        std::string name;
        int ticks = 0;
        ShmPoll poll;
        // The poll total is read only to reach the four counts after it and is not returned.
        if (!(fields >> mjd >> seconds >> name >> ticks >> poll.good >> poll.notReady >> poll.bad >>
              poll.clash) ||
            name != lineName(unit))
            continue;
        poll.unixNs = ntpStampNs(mjd, seconds);
        polls.push_back(poll);
    }
    return polls;
}

std::optional<SourceReport> ntpSource(const std::string& peers, int unit) {
    // "*SHM(2)  .JJY.  0 l  1  1  377  0.0000  250.0012  0.0031": tally code, remote, refid,
    // stratum, type, when, poll, reach, delay, offset and jitter (milliseconds, receiver minus
    // this machine's clock).
    std::smatch m;
    // Puts a backslash before each parenthesis, SHM(2) becoming SHM\(2\), since the pattern would
    // otherwise take them as a group and never match the name.
    const std::string name = std::regex_replace(lineName(unit), std::regex(R"([()])"), R"(\$&)");
    // Seven columns, from the reference name to the delay, are skipped before the offset in group
    // 3 and the jitter in group 4; group 2 is the tally code.
    if (!std::regex_search(peers, m,
                           std::regex("(^|\n)(.)" + name +
                                      R"( +\S+ +\S+ +\S+ +\S+ +\S+ +\S+ +\S+ +(\S+) +(\S+))")))
        return {};
    SourceReport report;
    report.selected = m[2] == "*";
    // Milliseconds to seconds, 250.0012 becoming 0.2500012. The sign is kept, unlike in
    // chronySource, because ntpq already gives the receiver minus this machine.
    report.offsetSeconds = std::stod(m[3]) * 1e-3;
    report.jitterSeconds = std::stod(m[4]) * 1e-3;
    return report;
}

} // namespace tavrine::test
