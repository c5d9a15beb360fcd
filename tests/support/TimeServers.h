// Real time servers as the tests and the feed benchmark run them: chronyd and ntpsec's ntpd from
// Debian's packages unpacked by scripts/fetch-server.sh (never installed), each with a private
// configuration in a folder of the caller's, never able to set this machine's clock (chronyd
// with -x, ntpd with `disable ntp` and without -g, both without the right to set it), in private
// namespaces, and stopped by their process id. Also what the servers report, read back from
// their logs and their query programs. Free of the test framework, so the benchmark uses it too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrine::sim {
class ReceiverSimulator;
struct ReceiverBehaviour;
} // namespace tavrine::sim

namespace tavrine::test {

// The folder a server's package was unpacked in: $variable when set, else `fallback`.
std::string serverFolder(const char* variable, const std::string& fallback);

// This machine's real-time clock, in nanoseconds since the Unix epoch.
std::int64_t realNowNs();

// `program` with `arguments` as a server or the feed runs here: as root without the right to set
// the clock (an ordinary user never has it), and at a real-time priority where this user may
// give one (`realtime`), as the README advises for a busy machine and the systemd unit does.
std::vector<std::string> commandLine(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     bool realtime = false);

// A program started as a child process, its output in `stem`.out and `stem`.err; killed when
// still running at destruction.
class Process {
public:
    Process(const std::vector<std::string>& line, const std::string& stem);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it has not ended yet (an ended child is reaped).
    bool running();
    // Sends `signal` to this child alone and waits for its end, killing it after `timeout`. Its
    // exit status; -1 when it did not exit by itself (or was gone already).
    int stop(int signal, std::chrono::milliseconds timeout);
    // Waits for its end; -1 (and killed) when still running after `timeout`.
    int wait(std::chrono::milliseconds timeout);
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    std::string stem_;
};

// Runs `line` to its end (killed after `timeout`) and gives its standard output.
std::string outputOf(const std::vector<std::string>& line, const std::string& stem,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));

// An IPC namespace of its own (and with `network` a network namespace whose only interface is
// its loopback, up), held by a sleeping process until destruction: the System V segments and
// UDP port 123 of the servers run in it collide with nothing else on this machine, such as
// another test running beside or a server of the machine's own, and the segments vanish with it.
// As root by unshare(1); an ordinary user needs a user namespace of its own for that (mapped to
// root where the network namespace must be set up, else to this user).
class PrivateNamespaces {
public:
    PrivateNamespaces(bool network, const std::string& folder);
    ~PrivateNamespaces();
    PrivateNamespaces(const PrivateNamespaces&) = delete;
    PrivateNamespaces& operator=(const PrivateNamespaces&) = delete;

    // Empty when the namespaces are there, else why not.
    const std::string& failure() const { return failure_; }
    // `line` run inside the namespaces (nsenter(1) execs it: the process id is the program's).
    std::vector<std::string> enter(const std::vector<std::string>& line) const;

private:
    std::unique_ptr<Process> holder_;
    bool network_;
    bool ownUser_;
    std::string failure_;
};

// One sample or measurement a server took of the receiver: its instant, and the receiver's
// offset from this machine's clock then (receiver minus PC, the sign of the simulator's truth).
struct ServerSample {
    std::int64_t unixNs = 0;
    double offsetSeconds = 0.0;
};

// What a server reports of one source: whether it selected it, its offset (receiver minus PC)
// and jitter (chrony: the standard deviation of its samples).
struct SourceReport {
    bool selected = false;
    double offsetSeconds = 0.0;
    double jitterSeconds = 0.0;
};

// The receiver's faults that the server tests put in the middle of a feed: it loses the signal
// (6 s), then its time replies come garbled (7 s), then it is `sound` again. Of the form or not,
// no reading may reach a server meanwhile. When they began and ended (this machine's clock).
struct FaultStretch {
    std::int64_t beginNs = 0;
    std::int64_t endNs = 0;
};
FaultStretch runReceiverFaults(sim::ReceiverSimulator& receiver,
                               const sim::ReceiverBehaviour& sound);

// How many of `lines` hold `text`.
int linesContaining(const std::vector<std::string>& lines, const std::string& text);

// --- chronyd ---------------------------------------------------------------------------------

// chrony.conf in `dir` with `refclockLines` ("refclock ..."): no NTP port, its command socket
// `dir`/chronyd.sock, its drift, pid and refclocks log files in `dir`, and this user to run as.
// Gives the path of the file.
std::string writeChronyConfig(const std::string& dir,
                              const std::vector<std::string>& refclockLines);
// chronyd in the foreground with that configuration, -x: never adjusting the clock.
std::vector<std::string> chronydLine(const std::string& chronyFolder, const std::string& dir);
// chronyc asking the chronyd of `dir` `command` (numeric addresses).
std::vector<std::string> chronycLine(const std::string& chronyFolder, const std::string& dir,
                                     const std::string& command);
// The raw samples of `refid` in chronyd's refclocks.log (filtered ones left out).
std::vector<ServerSample> chronyRefclockSamples(const std::string& logText,
                                                const std::string& refid);
// `refid` as `chronyc sources` and `chronyc sourcestats` show it (its offset from the clock as
// chronyd has it, which with -x is chronyd's model of a clock it never adjusts: near zero once it
// follows the source); empty when it is not there.
std::optional<SourceReport> chronySource(const std::string& sources, const std::string& sourcestats,
                                         const std::string& refid);
// The offset of chronyd's reference from this machine's clock by `chronyc tracking` ("System
// time", which with -x stays unadjusted), receiver minus PC; empty when it does not say.
std::optional<double> chronyClockOffset(const std::string& tracking);

// --- ntpd (ntpsec) ---------------------------------------------------------------------------

// The shared-memory refclock line of `unit`, polled every second.
std::string ntpRefclockLine(int unit, const std::string& refid);
// ntp.conf in `dir`: only `refclockLine` (with its sample counts in clockstats: flag4),
// `disable ntp` and `disable kernel`, queries from this host alone, and its drift file and
// statistics in `dir`. Gives the path of the file.
std::string writeNtpConfig(const std::string& dir, const std::string& refclockLine);
// ntpd in the foreground with that configuration, its pid file in `dir`; no -g, and no -u (as
// root it stays root, for want of the package's own user; it still cannot set the clock).
std::vector<std::string> ntpdLine(const std::string& ntpsecFolder, const std::string& dir);
// ntpq of the unpacked package asking the ntpd on this host's loopback `arguments`.
std::vector<std::string> ntpqLine(const std::string& ntpsecFolder,
                                  const std::vector<std::string>& arguments);
// Why ntpq cannot run here (it is a Python program), or empty.
std::string ntpqMissing();
// ntpd's updates of the refclock of `unit` in its peerstats, without the zero-offset entries it
// pads its filter with for polls that brought no sample.
std::vector<ServerSample> ntpPeerstatsSamples(const std::string& peerstatsText, int unit);
// One poll of the refclock of `unit` in ntpd's clockstats: the samples it found good, not
// ready (no fresh one), bad (malformed), or clashing (written while it read).
struct ShmPoll {
    std::int64_t unixNs = 0;
    int good = 0;
    int notReady = 0;
    int bad = 0;
    int clash = 0;
};
std::vector<ShmPoll> ntpShmPolls(const std::string& clockstatsText, int unit);
// The refclock of `unit` as `ntpq -p -n` shows it; empty when it is not there.
std::optional<SourceReport> ntpSource(const std::string& peers, int unit);

} // namespace tavrine::test
