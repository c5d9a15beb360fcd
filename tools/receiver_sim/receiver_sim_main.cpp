// tavrine-receiver-sim: runs the simulated radio-clock receiver until SIGINT or SIGTERM.
#include "core/system/TimeZones.h"

#include "tools/receiver_sim/ReceiverClock.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Printed to standard output by --help and to standard error after a usage error. The defaults it
// quotes live elsewhere, in ReceiverBehaviour and parseFault (0.005 s for delayed, 2500 ms for
// late), so a change there has to be repeated here.
constexpr const char* usage =
    R"(Usage: tavrine-receiver-sim [options]
Simulates the radio-clock receiver on a pseudo-terminal. Prints the device path on one line,
then answers STUS, DATE, STIM and TEMP until interrupted (SIGINT or SIGTERM).

Options:
  --offset SECONDS    receiver clock minus this machine's clock (default 0; may be negative
                      or fractional)
  --drift-ppm PPM     the receiver's clock runs this many parts per million fast (negative:
                      slow) from the start, moving away from the offset
  --japan-time        tell Japan time (UTC+9), as a real JJY receiver does, instead of
                      this machine's local time
  --zone NAME         tell the time of this zone of the system's database, summer time
                      included (for example Europe/Berlin); wins over --japan-time
  --date-lag MS       after the receiver's midnight, the date reply still names the day
                      before for this many milliseconds
  --status TEXT       a status reply; repeat for replies in order, the last one repeats
                      (default "JJY adjusted")
  --not-adjusted      same as --status "JJY receiving"
  --normal-priority   never raise the answering thread to a real-time priority
  --silent            record commands but never answer
  --reply-delay MS    wait this many milliseconds before each reply
  --line-latency MS   every reply byte reaches the program this many milliseconds after it
                      left (fractions allowed)
  --latency-grid MS   and then only at the next tick of a free-running timer of this period,
                      bytes held until then arriving together (a USB adapter: 16)
  --fifo-trigger N    before the line's latency, a UART's receive FIFO hands bytes over
                      when it holds N (1, 4, 8, 14), or four character times after the
                      last one when it holds fewer (a 16550A as Linux sets it: 8)
  Reply bytes leave one character time apart at the speed the program set the line to.
  --byte-delay MS     or this many milliseconds apart (fractions allowed), as a receiver
                      that trickles its bytes
  --fault CMD:N:KIND[:SECONDS]
                      the N-th reply to CMD (STUS, DATE, STIM, TEMP; N from 1, 0 for every
                      one) goes wrong: lost, cut (half a line, no CR LF), garbled (1-3 bytes
                      changed), late (2.5 s, past the program's time-outs), shifted (the date
                      or time told SECONDS off) or delayed (the first byte SECONDS late, default
                      0.005; a time reply's after its second boundary, telling that second);
                      repeat for several faults
  --link PATH         create a symbolic link PATH to the device (removed on exit)
  --record FILE       append each time reply's first-byte instant to FILE (real time,
                      nanoseconds since the epoch; when it left, before the line's latency),
                      for benchmarks
  --help              show this text
)";

// What the command line asks for: the behaviour goes to the simulator unchanged, while the two
// paths concern main alone. An empty optional means that no link is made or no file is written.
struct Options {
    tavrine::sim::ReceiverBehaviour behaviour;
    std::optional<std::string> linkPath;
    std::optional<std::string> recordPath;
};

// Appends each "STIM" reply's first-byte instant (this machine's real-time clock, nanoseconds
// since the epoch) to a file, a line each, for a benchmark in another process.
class TimeReplyRecorder {
public:
    // The thread keeps a reference to the simulator, which must therefore outlive this object, but
    // its own copy of the path, since the parameter is gone once the constructor returns.
    TimeReplyRecorder(const tavrine::sim::ReceiverSimulator& simulator, std::string path)
        : thread_([this, &simulator, path] {
              // Index of the first reply not yet in the file. It stays valid between passes
              // because the simulator only ever appends to its time replies.
              std::size_t written = 0;
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  const auto replies = simulator.timeReplies();
                  // Read afresh on each pass, so that the boot-to-real conversion uses a recent
                  // relation of the two clocks. A first byte 30 ms before the pair's boot time is
                  // written as the pair's real time minus 30 ms.
                  const tavrine::sim::ClockPair pair = tavrine::sim::readClockPair();
                  // Opened anew on each pass and closed at its end, which flushes the lines, so
                  // that another process can read them while the simulator still runs. The file
                  // comes into being on the first pass even without replies.
                  std::ofstream out(path, std::ios::app);
                  for (; written < replies.size(); ++written)
                      out << replies[written].firstByteBootNs - pair.bootNs + pair.realtimeNs
                          << "\n";
              }
          }) {}
    ~TimeReplyRecorder() {
        // The flag is looked at only between passes, so the join can take the rest of a 50 ms
        // sleep and the pass that follows it.
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before the thread because members are initialised in this order: the thread reads
    // the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Exits with status 2, where failures at run time give 1. Being noreturn, it lets the parsers go
// on after a check as if the value were good. It runs only while options are parsed, before there
// is a simulator to shut down.
[[noreturn]] void failUsage(const std::string& message) {
    std::cerr << "tavrine-receiver-sim: " << message << "\n" << usage;
    std::exit(2);
}

// Takes the whole text or nothing: an empty value and "5ms" are both refused. The range is left to
// the callers.
double parseNumber(const std::string& option, const char* text) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0') failUsage(option + " needs a number");
    return value;
}

// Milliseconds, fractions allowed, 0 to an hour, as whole microseconds.
std::chrono::microseconds parseMilliseconds(const std::string& option, const char* text) {
    const double ms = parseNumber(option, text);
    // Written as a negated "in range" so that NaN, which strtod accepts and which fails both
    // comparisons, is refused too.
    if (!(ms >= 0 && ms <= 3'600'000)) failUsage(option + " needs 0 to 3600000 milliseconds");
    // Rounded to the nearest microsecond: 0.25 ms becomes 250.
    return std::chrono::microseconds(std::llround(ms * 1000));
}

// Splits at the colons, so "STIM:2:shifted:-1.5" gives four parts: the second STIM reply tells a
// time 1.5 s early. With "STIM:0:lost" there are three, and every STIM reply is lost.
tavrine::sim::ReplyFault parseFault(const std::string& text) {
    using tavrine::sim::ReplyFaultKind;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(text.substr(start, colon - start));
    // The piece after the last colon, which the loop leaves over; without any colon it is the
    // whole text.
    parts.push_back(text.substr(start));
    if (parts.size() < 3 || parts.size() > 4) failUsage("--fault needs CMD:N:KIND[:SECONDS]");
    tavrine::sim::ReplyFault fault;
    fault.command = parts[0];
    const double occurrence = parseNumber("--fault", parts[1].c_str());
    if (occurrence < 0) failUsage("--fault: N cannot be negative");
    fault.occurrence = static_cast<int>(occurrence);
    const std::string& kind = parts[2];
    if (kind == "lost")
        fault.kind = ReplyFaultKind::Lost;
    else if (kind == "cut")
        fault.kind = ReplyFaultKind::Cut;
    else if (kind == "garbled")
        fault.kind = ReplyFaultKind::Garbled;
    else if (kind == "late")
        fault.kind = ReplyFaultKind::Late;
    else if (kind == "shifted")
        fault.kind = ReplyFaultKind::Shifted;
    else if (kind == "delayed")
        fault.kind = ReplyFaultKind::Delayed;
    else
        failUsage("--fault: unknown kind " + kind);
    // Only a delayed fault turns the fourth part into lateBy, in whole milliseconds: 0.005 becomes
    // 5. It must always set it, because the field starts at the 2500 ms meant for late faults.
    if (fault.kind == ReplyFaultKind::Delayed) {
        const double seconds = parts.size() == 4 ? parseNumber("--fault", parts[3].c_str()) : 0.005;
        if (seconds < 0 || seconds > 60) failUsage("--fault: a delay of 0 to 60 seconds");
        fault.lateBy = std::chrono::milliseconds(std::llround(seconds * 1000));
    } else if (parts.size() == 4) {
        fault.shiftSeconds = parseNumber("--fault", parts[3].c_str());
    }
    return fault;
}

// Goes through the arguments from left to right. A later use of a single-valued option replaces
// the earlier one, while --status, --not-adjusted and --fault add up in the order given.
Options parseOptions(int argc, char** argv) {
    Options options;
    std::vector<std::string> statusLines;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Moves `i` on to the value, so that the loop does not take it for an option. The value
        // may start with a dash, as in "--offset -0.5".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) failUsage(option + " needs a value");
            return argv[++i];
        };
        if (option == "--help" || option == "-h") {
            std::cout << usage;
            std::exit(0);
        } else if (option == "--offset") {
            options.behaviour.clockOffsetSeconds = parseNumber(option, value());
        } else if (option == "--drift-ppm") {
            options.behaviour.driftPpm = parseNumber(option, value());
        } else if (option == "--japan-time") {
            options.behaviour.utcOffsetSeconds = 9 * 3600;
        } else if (option == "--zone") {
            options.behaviour.zone = value();
            if (!tavrine::isKnownTimeZone(options.behaviour.zone))
                failUsage("--zone: no zone " + options.behaviour.zone +
                          " in the system's database");
        } else if (option == "--date-lag") {
            // Cut to whole milliseconds, the unit of dateLag: 1.7 becomes 1.
            options.behaviour.dateLag = std::chrono::duration_cast<std::chrono::milliseconds>(
                parseMilliseconds(option, value()));
        } else if (option == "--line-latency") {
            options.behaviour.lineLatency = parseMilliseconds(option, value());
        } else if (option == "--latency-grid") {
            options.behaviour.latencyGrid = parseMilliseconds(option, value());
        } else if (option == "--byte-delay") {
            // Zero is not the same as leaving the option out: with 0 the bytes of a reply leave
            // with no gap, without the option they leave one character time apart.
            options.behaviour.byteDelay = parseMilliseconds(option, value());
        } else if (option == "--fifo-trigger") {
            const double trigger = parseNumber(option, value());
            // The last comparison refuses fractions: 2.5 becomes 2 in the cast and no longer
            // equals itself.
            if (trigger < 0 || trigger > 64 || trigger != static_cast<int>(trigger))
                failUsage("--fifo-trigger: a whole number of bytes from 0 to 64");
            options.behaviour.fifoTrigger = static_cast<int>(trigger);
        } else if (option == "--status") {
            statusLines.emplace_back(value());
        } else if (option == "--not-adjusted") {
            statusLines.emplace_back("JJY receiving");
        } else if (option == "--normal-priority") {
            options.behaviour.realtimePriority = false;
        } else if (option == "--silent") {
            options.behaviour.silent = true;
        } else if (option == "--reply-delay") {
            const double ms = parseNumber(option, value());
            if (ms < 0) failUsage("--reply-delay cannot be negative");
            options.behaviour.replyDelay = std::chrono::milliseconds(static_cast<long long>(ms));
        } else if (option == "--fault") {
            options.behaviour.faults.push_back(parseFault(value()));
        } else if (option == "--record") {
            options.recordPath = value();
        } else if (option == "--link") {
            options.linkPath = value();
        } else {
            failUsage("unknown option " + option);
        }
    }
    // Gathered separately so that the first --status replaces the default line instead of
    // following it; without any, the default stays.
    if (!statusLines.empty()) options.behaviour.statusLines = statusLines;
    return options;
}

// Replaces an old link of ours from an earlier run, but never a real file.
bool createLink(const std::string& target, const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link whose device has gone is still found and replaced.
    // If nothing can be found at the path, symlink below succeeds or reports why not.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::cerr << "tavrine-receiver-sim: " << path << " exists and is not a link\n";
            return false;
        }
        unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        std::cerr << "tavrine-receiver-sim: cannot create " << path << ": " << std::strerror(errno)
                  << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);

    // Blocked before the simulator's thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them. A signal that comes during the
    // set-up stays pending, and sigwait then returns at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        tavrine::sim::ReceiverSimulator simulator(options.behaviour);
        // The link comes before the path is printed, so a script that waits for that line finds
        // the link in place.
        if (options.linkPath && !createLink(simulator.devicePath(), *options.linkPath)) return 1;
        // endl flushes, which matters when the output is a pipe: main blocks in sigwait next, and
        // the reader would otherwise wait for a path still in the buffer.
        std::cout << simulator.devicePath() << std::endl;
        // Declared after the simulator and so destroyed before it: the recorder's thread is joined
        // while the simulator it reads still exists.
        std::optional<TimeReplyRecorder> recorder;
        if (options.recordPath) recorder.emplace(simulator, *options.recordPath);

        int signal = 0;
        sigwait(&stopSignals, &signal);

        // Done while the simulator still holds the device open, so the link never outlasts its
        // target here.
        if (options.linkPath) unlink(options.linkPath->c_str());
    } catch (const std::exception& e) {
        std::cerr << "tavrine-receiver-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
