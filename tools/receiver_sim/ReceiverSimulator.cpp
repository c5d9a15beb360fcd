// The simulated receiver: its own thread reads command lines from the pseudo-terminal's master
// side and answers them one at a time, as the behaviour of the moment says.
#include "tools/receiver_sim/ReceiverSimulator.h"

#include "core/system/RealtimeBoost.h"
#include "core/system/ShortTimeSlice.h"

#include "tools/receiver_sim/LineDelay.h"
#include "tools/receiver_sim/PseudoTerminal.h"
#include "tools/receiver_sim/ReceiverClock.h"
#include "tools/receiver_sim/ReceiverReplies.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace tavrine::sim {

namespace {

// About 9600 baud when streaming: ten bytes every ten milliseconds.
constexpr std::size_t streamChunkBytes = 10;
constexpr std::int64_t streamChunkPeriodNs = 10'000'000;
// A boundary wait stays wakeable until this close to the boundary, then sleeps precisely.
constexpr std::int64_t preciseWindowNs = 6'000'000;

template <class Duration> constexpr std::int64_t toNanoseconds(Duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

} // namespace

const ReplyFault* faultFor(const std::vector<ReplyFault>& faults, const std::string& command,
                           int occurrence) {
    for (const ReplyFault& fault : faults)
        if (fault.command == command && (fault.occurrence == 0 || fault.occurrence == occurrence))
            return &fault;
    return nullptr;
}

struct ReceiverSimulator::Impl {
    explicit Impl(ReceiverBehaviour initial)
        : behaviour(std::move(initial)), random(std::random_device{}()) {}

    // The receiver's clock minus this machine's at `realNs`, with the drift since the start.
    std::int64_t offsetNsAt(const ReceiverBehaviour& b, std::int64_t realNs) const;
    // The next second boundary of a receiver clock that may run fast or slow.
    SecondBoundary boundaryAfter(const ReceiverBehaviour& b, const ClockPair& pair) const;
    LineDelay lineOf(const ReceiverBehaviour& b) const;
    std::int64_t byteSpacingNs(const ReceiverBehaviour& b) const;

    // Shared with the callers, under `mutex`.
    mutable std::mutex mutex;
    ReceiverBehaviour behaviour;
    std::uint64_t generation = 0; // counts setBehaviour calls, so that a stream sees a change
    const std::int64_t startRealNs = realtimeNanoseconds();  // where the drift starts counting
    const std::int64_t lineGridOriginNs = bootNanoseconds(); // the line's timer ticks from here
    std::size_t nextStatusLine = 0;
    int commandsSinceBehaviour = 0;
    std::map<std::string, int> repliesSinceBehaviour; // by command, for ReplyFault::occurrence
    std::vector<std::string> commands;
    std::vector<TimeReplyRecord> timeReplies;

    // After construction only the thread touches the master side (and hangs it up).
    PseudoTerminal terminal;
    WakePipe wakePipe;
    std::atomic<bool> stopping{false};

    // The thread's own.
    std::string input;
    std::deque<std::string> pendingLines;
    std::mt19937 random;
    std::optional<ReplyFaultKind> lineFault;         // Cut or Garbled, for the reply being sent
    std::chrono::milliseconds delayAfterBoundary{0}; // Delayed, for the time reply being sent
    std::thread thread;

    void run();
    bool awaitInput();
    bool hangUpDue() const;
    void record(const std::string& line);
    void answer(const std::string& line);
    std::string nextStatusText();
    void answerStatus(const ReceiverBehaviour& b, std::uint64_t generationSeen);
    void answerDate(const ReceiverBehaviour& b);
    void answerTime(const ReceiverBehaviour& b);
    void recordTimeReply(std::int64_t firstByteNs, const std::string& line);
    void stream(const ReceiverBehaviour& b, const std::string& pattern,
                std::uint64_t generationSeen);

    bool sendLine(const ReceiverBehaviour& b, const std::string& text);
    std::string framed(const ReceiverBehaviour& b, const std::string& line);
    bool sendBytes(const ReceiverBehaviour& b, const std::string& bytes,
                   std::int64_t firstDepartureNs);
    bool writeAll(const char* data, std::size_t size);
    bool waitUntil(std::int64_t deadlineNs);
    bool pause(std::chrono::milliseconds duration);
    bool waitForBoundary(std::int64_t boundaryNs, bool realtime);
    PreciseSleep preciseSleep;
    void waitUntilStopped();
    std::uint64_t currentGeneration() const;
};

std::int64_t ReceiverSimulator::Impl::offsetNsAt(const ReceiverBehaviour& b,
                                                 std::int64_t realNs) const {
    const double driftNs = b.driftPpm * 1e-6 * static_cast<double>(realNs - startRealNs);
    return offsetNanoseconds(b.clockOffsetSeconds) +
           static_cast<std::int64_t>(std::llround(driftNs));
}

SecondBoundary ReceiverSimulator::Impl::boundaryAfter(const ReceiverBehaviour& b,
                                                      const ClockPair& pair) const {
    SecondBoundary boundary = nextSecondBoundary(pair, offsetNsAt(b, pair.realtimeNs));
    if (b.driftPpm == 0.0) return boundary;
    // The receiver's clock covers the distance to its boundary at its own rate.
    const std::int64_t receiverNs = pair.realtimeNs + offsetNsAt(b, pair.realtimeNs);
    const double untilNs =
        static_cast<double>(boundary.receiverSecond * nanosecondsPerSecond - receiverNs) /
        (1.0 + b.driftPpm * 1e-6);
    boundary.bootNs = pair.bootNs + static_cast<std::int64_t>(std::llround(untilNs));
    return boundary;
}

LineDelay ReceiverSimulator::Impl::lineOf(const ReceiverBehaviour& b) const {
    return {.latencyNs = toNanoseconds(b.lineLatency),
            .gridNs = toNanoseconds(b.latencyGrid),
            .gridOriginNs = lineGridOriginNs,
            .fifoTrigger = b.fifoTrigger,
            .characterNs = terminal.characterNs()};
}

void ReceiverSimulator::Impl::run() {
    tightenTimerSlack();
    while (!stopping) {
        if (hangUpDue()) {
            terminal.hangUp();
            waitUntilStopped();
            return;
        }
        if (pendingLines.empty()) {
            if (!awaitInput()) {
                // The line is gone: from now on this receiver behaves as one that hung up.
                terminal.hangUp();
                waitUntilStopped();
                return;
            }
            continue;
        }
        const std::string line = std::move(pendingLines.front());
        pendingLines.pop_front();
        record(line);
        // A hang-up that is due now takes the place of the answer (at the top of the loop).
        if (!hangUpDue()) answer(line);
    }
}

// Waits for bytes from the program or a wake-up; false when the master side failed.
bool ReceiverSimulator::Impl::awaitInput() {
    pollfd fds[2] = {{terminal.masterFd(), POLLIN, 0}, {wakePipe.readFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return errno == EINTR;
    if (fds[1].revents != 0) wakePipe.drain();
    if (fds[0].revents == 0) return true;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(terminal.masterFd(), buffer, sizeof buffer);
        if (n > 0) {
            input.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        return false;
    }
    for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
        std::string line = input.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pendingLines.push_back(std::move(line));
        input.erase(0, end + 1);
    }
    return true;
}

bool ReceiverSimulator::Impl::hangUpDue() const {
    if (terminal.masterFd() < 0) return false;
    std::lock_guard lock(mutex);
    return behaviour.hangUpAfterCommands >= 0 &&
           commandsSinceBehaviour >= behaviour.hangUpAfterCommands;
}

void ReceiverSimulator::Impl::record(const std::string& line) {
    std::lock_guard lock(mutex);
    commands.push_back(line);
    ++commandsSinceBehaviour;
}

void ReceiverSimulator::Impl::answer(const std::string& line) {
    ReceiverBehaviour b;
    std::uint64_t generationSeen = 0;
    int occurrence = 0;
    {
        std::lock_guard lock(mutex);
        b = behaviour;
        generationSeen = generation;
        occurrence = ++repliesSinceBehaviour[line];
    }
    if (b.silent) return;
    lineFault.reset();
    delayAfterBoundary = std::chrono::milliseconds(0);
    if (const ReplyFault* fault = faultFor(b.faults, line, occurrence)) {
        switch (fault->kind) {
        case ReplyFaultKind::Lost:
            return;
        case ReplyFaultKind::Late:
            b.replyDelay += fault->lateBy;
            break;
        case ReplyFaultKind::Delayed:
            if (line == "STIM" && b.timeAtSecondBoundary)
                delayAfterBoundary = fault->lateBy;
            else
                b.replyDelay += fault->lateBy;
            break;
        case ReplyFaultKind::Shifted:
            b.clockOffsetSeconds += fault->shiftSeconds;
            break;
        case ReplyFaultKind::Cut:
        case ReplyFaultKind::Garbled:
            lineFault = fault->kind;
            break;
        }
    }
    if (line == "STUS") {
        answerStatus(b, generationSeen);
    } else if (line == "DATE") {
        answerDate(b);
    } else if (line == "STIM") {
        if (!b.silentTime) answerTime(b);
    } else if (line == "TEMP") {
        if (pause(b.replyDelay)) sendLine(b, withCheckCharacters(b.temperatureText));
    }
    // Empty and unknown lines get no answer, as from a receiver that ignores them.
}

std::string ReceiverSimulator::Impl::nextStatusText() {
    std::lock_guard lock(mutex);
    const auto& lines = behaviour.statusLines;
    if (lines.empty()) return {};
    const std::size_t index = std::min(nextStatusLine, lines.size() - 1);
    if (nextStatusLine < lines.size()) ++nextStatusLine;
    return behaviour.rawStatusLines ? lines[index] : withCheckCharacters(lines[index]);
}

void ReceiverSimulator::Impl::answerStatus(const ReceiverBehaviour& b,
                                           std::uint64_t generationSeen) {
    if (!pause(b.replyDelay)) return;
    // The endless answers take the place of the status line.
    if (b.endlessLineAfterStatus) {
        stream(b, "x", generationSeen);
    } else if (b.endlessStatusLines) {
        stream(b, withCheckCharacters("JJY receiving") + "\r\n", generationSeen);
    } else {
        sendLine(b, nextStatusText());
    }
}

void ReceiverSimulator::Impl::answerDate(const ReceiverBehaviour& b) {
    if (!pause(b.replyDelay)) return;
    std::string text;
    if (b.dateReply) {
        text = *b.dateReply;
    } else if (b.garbage) {
        text = garbageText(random);
    } else {
        const std::int64_t realNs = realtimeNanoseconds();
        const std::int64_t receiverNs = realNs + offsetNsAt(b, realNs) - toNanoseconds(b.dateLag);
        text = receiverDateText(wallTimeOf(floorSeconds(receiverNs), b.zone, b.utcOffsetSeconds));
    }
    sendLine(b, text);
}

void ReceiverSimulator::Impl::answerTime(const ReceiverBehaviour& b) {
    if (!pause(b.replyDelay)) return;
    const ClockPair pair = readClockPair();
    const std::int64_t offsetNs = offsetNsAt(b, pair.realtimeNs);
    const SecondBoundary boundary = boundaryAfter(b, pair);
    const std::int64_t second =
        b.timeAtSecondBoundary ? boundary.receiverSecond : floorSeconds(pair.realtimeNs + offsetNs);
    // Everything is ready before the boundary, so that nothing but the write follows it.
    std::string line =
        b.timeReply ? *b.timeReply
        : b.garbage
            ? garbageText(random)
            : receiverTimeText(wallTimeOf(second, b.zone, b.utcOffsetSeconds)) + b.timeReplySuffix;
    if (b.nulBytes) line = withNulInMiddle(line);
    const std::string bytes = framed(b, line);
    if (bytes.empty()) return;
    const LineDelay lineDelay = lineOf(b);
    std::int64_t firstByteNs = 0;
    {
        // Raised for the whole wait: a thread that sleeps costs nothing at any priority, and
        // one that wakes at a real-time priority is not kept waiting by busy neighbours. At the
        // normal priority, short time slices do most of that.
        std::optional<RealtimeBoost> priority;
        std::optional<ShortTimeSlice> slices;
        if (b.timeAtSecondBoundary && b.realtimePriority) priority.emplace();
        if (b.timeAtSecondBoundary && !b.realtimePriority) slices.emplace();
        if (b.timeAtSecondBoundary &&
            !waitForBoundary(boundary.bootNs + toNanoseconds(delayAfterBoundary),
                             b.realtimePriority))
            return;
        if (lineDelay.holdsBytes()) {
            // The reply leaves now, and that is what the record keeps, however long the line
            // holds it. Its handing over stays raised: the program dates the reply by it.
            firstByteNs = bootNanoseconds();
            recordTimeReply(firstByteNs, line);
            if (waitForBoundary(lineDelay.arrivalNs(firstByteNs),
                                b.timeAtSecondBoundary && b.realtimePriority))
                sendBytes(b, bytes, firstByteNs);
            return;
        }
        if (!writeAll(bytes.data(), 1)) return;
        firstByteNs = bootNanoseconds();
    }
    recordTimeReply(firstByteNs, line);
    sendBytes(b, bytes.substr(1), firstByteNs + byteSpacingNs(b));
}

void ReceiverSimulator::Impl::recordTimeReply(std::int64_t firstByteNs, const std::string& line) {
    std::lock_guard lock(mutex);
    timeReplies.push_back({firstByteNs, line});
}

// Writes `pattern` over and over at about 9600 baud until the behaviour changes or the simulator
// stops. Bytes the program does not take are dropped rather than waited for.
void ReceiverSimulator::Impl::stream(const ReceiverBehaviour& b, const std::string& pattern,
                                     std::uint64_t generationSeen) {
    const LineDelay lineDelay = lineOf(b);
    std::size_t position = 0;
    std::int64_t next = bootNanoseconds();
    while (!stopping && currentGeneration() == generationSeen) {
        if (!waitUntil(lineDelay.arrivalNs(next))) return;
        char chunk[streamChunkBytes];
        for (std::size_t i = 0; i < streamChunkBytes; ++i)
            chunk[i] = pattern[(position + i) % pattern.size()];
        const ssize_t n = write(terminal.masterFd(), chunk, sizeof chunk);
        if (n > 0) {
            position = (position + static_cast<std::size_t>(n)) % pattern.size();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        }
        next += streamChunkPeriodNs;
    }
}

bool ReceiverSimulator::Impl::sendLine(const ReceiverBehaviour& b, const std::string& text) {
    return sendBytes(b, framed(b, b.nulBytes ? withNulInMiddle(text) : text), bootNanoseconds());
}

// The bytes a reply line goes out as: with CR LF, unless a fault cuts it short or garbles it,
// sent twice or followed by noise where the behaviour says so.
std::string ReceiverSimulator::Impl::framed(const ReceiverBehaviour& b, const std::string& line) {
    if (lineFault == ReplyFaultKind::Cut) return cutLine(line);
    const std::string once =
        (lineFault == ReplyFaultKind::Garbled ? garbledLine(line, random) : line) + "\r\n";
    return (b.repeatedReplies ? once + once : once) + b.afterEachReply;
}

std::int64_t ReceiverSimulator::Impl::byteSpacingNs(const ReceiverBehaviour& b) const {
    return b.byteDelay ? std::max<std::int64_t>(b.byteDelay->count(), 0) : terminal.characterNs();
}

// The first of `bytes` leaves at `firstDepartureNs` (boot clock), each next one byte spacing
// after the one before; the line hands over together what reaches the program at the same
// instant.
bool ReceiverSimulator::Impl::sendBytes(const ReceiverBehaviour& b, const std::string& bytes,
                                        std::int64_t firstDepartureNs) {
    const std::int64_t spacingNs = byteSpacingNs(b);
    std::vector<std::int64_t> departures(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        departures[i] = firstDepartureNs + static_cast<std::int64_t>(i) * spacingNs;
    const std::vector<std::int64_t> arrivals = lineOf(b).arrivalsNs(departures);
    for (std::size_t begin = 0, end = 0; begin < bytes.size(); begin = end) {
        for (end = begin + 1; end < bytes.size() && arrivals[end] == arrivals[begin];)
            ++end;
        if (!waitUntil(arrivals[begin]) || !writeAll(bytes.data() + begin, end - begin))
            return false;
    }
    return true;
}

// Blocks only in poll, so that the destructor can always get the thread back.
bool ReceiverSimulator::Impl::writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        if (stopping) return false;
        const ssize_t n = write(terminal.masterFd(), data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        pollfd fds[2] = {{terminal.masterFd(), POLLOUT, 0}, {wakePipe.readFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents != 0) wakePipe.drain();
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
    return true;
}

// Sleeps until `deadlineNs` on the boot clock; false when the simulator is stopping.
bool ReceiverSimulator::Impl::waitUntil(std::int64_t deadlineNs) {
    for (;;) {
        if (stopping) return false;
        const std::int64_t remaining = deadlineNs - bootNanoseconds();
        if (remaining <= 0) return true;
        pollfd fd{wakePipe.readFd(), POLLIN, 0};
        const timespec timeout{static_cast<time_t>(remaining / nanosecondsPerSecond),
                               static_cast<long>(remaining % nanosecondsPerSecond)};
        if (ppoll(&fd, 1, &timeout, nullptr) > 0) wakePipe.drain();
    }
}

bool ReceiverSimulator::Impl::pause(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return !stopping;
    return waitUntil(bootNanoseconds() + toNanoseconds(duration));
}

bool ReceiverSimulator::Impl::waitForBoundary(std::int64_t boundaryNs, bool realtime) {
    if (!waitUntil(boundaryNs - preciseWindowNs)) return false;
    preciseSleep.until(boundaryNs, realtime);
    return !stopping;
}

void ReceiverSimulator::Impl::waitUntilStopped() {
    while (!stopping) {
        pollfd fd{wakePipe.readFd(), POLLIN, 0};
        if (poll(&fd, 1, -1) > 0) wakePipe.drain();
    }
}

std::uint64_t ReceiverSimulator::Impl::currentGeneration() const {
    std::lock_guard lock(mutex);
    return generation;
}

ReceiverSimulator::ReceiverSimulator(ReceiverBehaviour behaviour)
    : impl_(std::make_unique<Impl>(std::move(behaviour))) {
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl] { impl->run(); });
}

ReceiverSimulator::~ReceiverSimulator() {
    impl_->stopping = true;
    impl_->wakePipe.wake();
    impl_->thread.join();
}

std::string ReceiverSimulator::devicePath() const {
    return impl_->terminal.slavePath();
}

void ReceiverSimulator::setBehaviour(const ReceiverBehaviour& behaviour) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->behaviour.statusLines != behaviour.statusLines) impl_->nextStatusLine = 0;
        impl_->behaviour = behaviour;
        ++impl_->generation;
        impl_->commandsSinceBehaviour = 0;
        impl_->repliesSinceBehaviour.clear();
    }
    impl_->wakePipe.wake();
}

std::vector<std::string> ReceiverSimulator::commands() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->commands;
}

std::vector<TimeReplyRecord> ReceiverSimulator::timeReplies() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timeReplies;
}

double ReceiverSimulator::receiverTimeNow() const {
    const std::int64_t realNs = realtimeNanoseconds();
    return static_cast<double>(realNs) / 1e9 + receiverOffsetAt(realNs);
}

double ReceiverSimulator::receiverOffsetAt(std::int64_t realtimeNs) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<double>(impl_->offsetNsAt(impl_->behaviour, realtimeNs)) / 1e9;
}

} // namespace tavrine::sim
