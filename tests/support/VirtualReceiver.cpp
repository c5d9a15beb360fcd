/*
 * Plays a serial exchange as arithmetic on one elapsed-time counter, without threads or real
 * waiting. A write gathers command lines, and the reply is worked out at once: its text, the
 * instant each byte leaves and the instant it arrives, queued in boot-clock time. A later read
 * moves the clock to the first queued byte and hands over what is due by then. Both ends work on
 * the same clock object, and an open line refers back to its receiver, so the clock must outlive
 * the receiver and the receiver its lines.
 */
#include "tests/support/VirtualReceiver.h"

#include "core/system/TimeZones.h"
#include "tools/receiver_sim/LineDelay.h"
#include "tools/receiver_sim/ReceiverReplies.h"

#include <cmath>

namespace tavrine::test {
namespace {

constexpr std::int64_t NsPerSecond = 1000000000;
// Time a spinning program lets pass with each look at the boot clock.
constexpr std::int64_t WatchStepNs = 1000;
// A byte at 9600 baud: start bit, eight data bits, stop bit.
constexpr std::int64_t CharacterTimeNs = 10 * NsPerSecond / 9600;
// The receiver's own thinking time before a reply that is not timed by a boundary.
constexpr std::int64_t ReplyLatencyNs = 20000000;

// Rounds towards minus infinity where C++ division truncates: -7 by 2 gives -4, not -3. The second
// boundary in answer() needs this for instants before the epoch.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The result indexes repliesByCommand_, so its range must match the four counters there; -1 marks
// a command that gets no reply.
int commandIndex(const std::string& command) {
    if (command == "STUS") return 0;
    if (command == "DATE") return 1;
    if (command == "STIM") return 2;
    if (command == "TEMP") return 3;
    return -1;
}

} // namespace

SysTime localInstant(DateTime local) {
    return zoneWallToInstant(decodeDateTimePrecise(local), "local", realTimeNow()).value();
}

VirtualClock::VirtualClock(SysTime trueStart, std::uint32_t startTick)
    : trueStart_(trueStart), startTick_(startTick) {}

// Time moves through here alone, so a pending sleep cannot be skipped. It is const, on mutable
// fields, because reading the boot clock also passes time. The sleep is added after the step that
// reaches it: from tick 0, a step to 6 s with a 10 s sleep due at 5 s ends at 16 s. The reset
// makes it happen once.
void VirtualClock::passTo(std::int64_t elapsedNs) const {
    elapsedNs_ = elapsedNs;
    const std::int64_t now = static_cast<std::int64_t>(startTick_) * 1000000 + elapsedNs_;
    if (suspend_ && now >= suspend_->atNs) {
        elapsedNs_ += suspend_->lengthNs;
        sleptNs_ += suspend_->lengthNs;
        pcOffsetNs_ += suspend_->resumeErrorNs;
        suspend_.reset();
    }
}

void VirtualClock::suspendAt(std::int64_t atNs, std::int64_t lengthNs, std::int64_t resumeErrorNs) {
    suspend_ = Suspend{atNs, lengthNs, resumeErrorNs};
}

// Wraps at 32 bits while peekNanoseconds() does not: from start tick 4294967295, 2 ms later this
// gives 1.
std::uint32_t VirtualClock::tickCount() const {
    return startTick_ + static_cast<std::uint32_t>(elapsedNs_ / 1000000);
}

std::int64_t VirtualClock::peekNanoseconds() const {
    return static_cast<std::int64_t>(startTick_) * 1000000 + elapsedNs_;
}

// Gives the instant before the step, so a sleep set off by this very read shows only in the next
// one.
std::int64_t VirtualClock::bootNanoseconds() const {
    const std::int64_t now = peekNanoseconds();
    passTo(elapsedNs_ + WatchStepNs);
    return now;
}

void VirtualClock::advance(std::int64_t ns) {
    passTo(elapsedNs_ + ns);
}

// An instant already past leaves the clock alone, so time never runs back. The clock may end later
// than asked when a sleep falls in between.
void VirtualClock::advanceTo(std::int64_t bootNs) {
    if (bootNs > peekNanoseconds()) passTo(elapsedNs_ + bootNs - peekNanoseconds());
}

SysTime VirtualClock::trueTime() const {
    return trueStart_ + std::chrono::nanoseconds(elapsedNs_);
}

SysTime VirtualClock::now() const {
    return trueTime() + std::chrono::nanoseconds(pcOffsetNs_);
}

std::string VirtualClock::set(const std::function<SysTime()>& valueNow) {
    // The callback may read the clock and so let time pass; true time is taken after it, so the
    // offset includes that delay.
    const SysTime value = valueNow();
    const SysTime truth = trueTime();
    sets_.push_back({value, truth, peekNanoseconds()});
    pcOffsetNs_ = (value - truth).count();
    return {};
}

// One open of the line: reads and writes go to the receiver.
class VirtualReceiver::Line final : public SerialDevice {
public:
    explicit Line(VirtualReceiver& receiver) : r_(receiver) {}

    // A command that makes the line hang up still counts as written; the next write fails.
    bool write(const std::string& bytes) override {
        if (r_.hungUp_) return false;
        r_.receive(bytes);
        return true;
    }

    // Takes every byte that has reached the program by the time the first one has.
    std::size_t read(std::chrono::milliseconds timeout, char* buffer,
                     std::size_t capacity) override {
        const std::int64_t now = r_.clock_.peekNanoseconds();
        const std::int64_t deadline = now + static_cast<std::int64_t>(timeout.count()) * 1000000;
        // With nothing due in time the whole timeout passes, even on a line that hung up, so a
        // caller that retries until a deadline still gets there.
        if (r_.hungUp_ || r_.output_.empty() || r_.output_.front().atNs > deadline) {
            r_.clock_.advanceTo(deadline);
            return 0;
        }
        r_.clock_.advanceTo(r_.output_.front().atNs);
        const std::int64_t at = r_.clock_.peekNanoseconds();
        std::size_t count = 0;
        // Bytes beyond `capacity` stay queued for the next read. Bytes that share an arrival
        // instant, as after a FIFO or a latency grid, come together.
        while (count < capacity && !r_.output_.empty() && r_.output_.front().atNs <= at) {
            buffer[count++] = r_.output_.front().value;
            r_.output_.pop_front();
        }
        return count;
    }

    int inQueueCount() override {
        if (r_.hungUp_) return -1;
        const std::int64_t now = r_.clock_.peekNanoseconds();
        int count = 0;
        // Stopping at the first future byte is right only because send() keeps the queue in order
        // of arrival.
        for (const Byte& b : r_.output_) {
            if (b.atNs > now) break;
            ++count;
        }
        return count;
    }

    bool close() override { return true; }
    // Bytes count as received when they leave the receiver, as on a pseudo-terminal.
    std::chrono::nanoseconds characterTime() const override { return {}; }
    // What the program learns of the line: a UART's FIFO trigger, or a USB adapter.
    SerialLinePath linePath() const override {
        SerialLinePath path;
        if (r_.behaviour_.fifoTrigger > 0) {
            path.kind = SerialLinePath::Kind::Uart;
            path.receiveTrigger = r_.behaviour_.fifoTrigger;
        } else if (r_.behaviour_.latencyGrid.count() > 0) {
            path.kind = SerialLinePath::Kind::UsbAdapter;
        } else {
            path.kind = SerialLinePath::Kind::PseudoTerminal;
        }
        return path;
    }

private:
    VirtualReceiver& r_;
};

VirtualReceiver::VirtualReceiver(VirtualClock& clock, sim::ReceiverBehaviour behaviour,
                                 unsigned seed)
    : clock_(clock), behaviour_(std::move(behaviour)), random_(seed) {
    // The same seed gives the same grid phase, from 0 to 16 ms, and then the same garbling, which
    // draws from this generator too.
    gridPhaseNs_ = std::uniform_int_distribution<std::int64_t>(0, 16000000)(random_);
}

SerialOpenResult VirtualReceiver::open(const std::string&, int) {
    if (hungUp_) return {nullptr, "virtual line: No such file or directory"};
    // As an open discards what earlier users left unread.
    const std::int64_t now = clock_.peekNanoseconds();
    // Bytes still on their way stay queued, so a reply to an earlier user's command can reach the
    // new one.
    while (!output_.empty() && output_.front().atNs <= now)
        output_.pop_front();
    return {std::make_unique<Line>(*this), {}};
}

void VirtualReceiver::receive(const std::string& bytes) {
    input_ += bytes;
    // An unfinished command waits in input_ for later writes; one write may also hold several
    // commands.
    for (std::size_t end; (end = input_.find('\n')) != std::string::npos;) {
        std::string line = input_.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        input_.erase(0, end + 1);
        commands_.push_back(line);
        const int count = static_cast<int>(commands_.size());
        // The command that reaches the limit is recorded but not answered: with 3, the third ends
        // the line. The count runs from construction, and setBehaviour() does not restart it.
        if (behaviour_.hangUpAfterCommands >= 0 && count >= behaviour_.hangUpAfterCommands) {
            hungUp_ = true;
            output_.clear();
            return;
        }
        answer(line);
    }
}

// `bootNs` may lie ahead of the clock, as replies are composed before they leave. Flooring names
// the second in progress: 11.9 s reads as 11.
std::tm VirtualReceiver::receiverWallAt(std::int64_t bootNs, double offsetSeconds) const {
    const SysTime t = clock_.trueTime() +
                      std::chrono::nanoseconds(bootNs - clock_.peekNanoseconds()) +
                      std::chrono::nanoseconds(std::llround(offsetSeconds * 1e9));
    return sim::wallTimeOf(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count(),
                           behaviour_.zone, behaviour_.utcOffsetSeconds);
}

void VirtualReceiver::answer(const std::string& command) {
    const int index = commandIndex(command);
    if (behaviour_.silent || index < 0) return;
    // Counts from 1, and counts lost replies too, so a fault's occurrence refers to commands asked
    // rather than replies seen.
    const int occurrence = ++repliesByCommand_[static_cast<std::size_t>(index)];
    const sim::ReplyFault* fault = sim::faultFor(behaviour_.faults, command, occurrence);
    if (fault && fault->kind == sim::ReplyFaultKind::Lost) return;
    if (command == "STIM" && behaviour_.silentTime) return;

    // A reply waits for the last byte of the one before, which keeps replies from overlapping on
    // the line.
    std::int64_t start = std::max(clock_.peekNanoseconds(), busyUntilNs_) +
                         static_cast<std::int64_t>(behaviour_.replyDelay.count()) * 1000000;
    // This delay comes before the text is composed, so the reply stays true to the instant it
    // leaves. A delayed "STIM" is held back further down instead, after its text is fixed, and so
    // names a second already past.
    if (fault && (fault->kind == sim::ReplyFaultKind::Late ||
                  (fault->kind == sim::ReplyFaultKind::Delayed && command != "STIM")))
        start += static_cast<std::int64_t>(fault->lateBy.count()) * 1000000;
    double offset = behaviour_.clockOffsetSeconds;
    if (fault && fault->kind == sim::ReplyFaultKind::Shifted) offset += fault->shiftSeconds;

    std::string text;
    if (command == "STUS") {
        const auto& lines = behaviour_.statusLines;
        if (lines.empty()) return;
        // The last status line repeats once the list is used up: two lines are sent as first,
        // second, second.
        const std::size_t i = std::min(nextStatusLine_, lines.size() - 1);
        if (nextStatusLine_ < lines.size()) ++nextStatusLine_;
        text = behaviour_.rawStatusLines ? lines[i] : sim::withCheckCharacters(lines[i]);
        start += ReplyLatencyNs;
    } else if (command == "DATE") {
        start += ReplyLatencyNs;
        // Taking the lag off the clock makes the date change late: with 2000 ms, one second after
        // midnight still gives the day before.
        const double lag = static_cast<double>(behaviour_.dateLag.count()) / 1000;
        text = behaviour_.dateReply ? *behaviour_.dateReply
                                    : sim::receiverDateText(receiverWallAt(start, offset - lag));
    } else if (command == "STIM" && !behaviour_.timeAtSecondBoundary) {
        // A prompt receiver: the second current when the reply leaves.
        start += ReplyLatencyNs;
        text = sim::receiverTimeText(receiverWallAt(start, offset)) + behaviour_.timeReplySuffix;
    } else if (command == "STIM") {
        // The reply leaves on the receiver's next second boundary, naming the second it begins.
        const std::int64_t receiverNs = toUnixNs(clock_.trueTime()) +
                                        (start - clock_.peekNanoseconds()) +
                                        std::llround(behaviour_.clockOffsetSeconds * 1e9);
        // A receiver clock at 12.3 s waits 0.7 s; one exactly on 12 s waits the full second to 13.
        start += (floorDiv(receiverNs, NsPerSecond) + 1) * NsPerSecond - receiverNs;
        // The extra microsecond keeps a rounded offset from landing just before the boundary and
        // naming the second before.
        text = behaviour_.timeReply ? *behaviour_.timeReply
                                    : sim::receiverTimeText(receiverWallAt(start + 1000, offset)) +
                                          behaviour_.timeReplySuffix;
        if (fault && fault->kind == sim::ReplyFaultKind::Delayed)
            start += static_cast<std::int64_t>(fault->lateBy.count()) * 1000000;
    } else {
        start += ReplyLatencyNs;
        text = sim::withCheckCharacters(behaviour_.temperatureText);
    }
    send(start, framed(text, fault));
}

// Garbling comes before the line end is added, so a garbled reply still ends as a line; a cut one
// goes out just as cutLine() gives it.
std::string VirtualReceiver::framed(const std::string& line, const sim::ReplyFault* fault) {
    if (fault && fault->kind == sim::ReplyFaultKind::Cut) return sim::cutLine(line);
    if (fault && fault->kind == sim::ReplyFaultKind::Garbled)
        return sim::garbledLine(line, random_) + "\r\n";
    return line + "\r\n";
}

void VirtualReceiver::send(std::int64_t startNs, const std::string& bytes) {
    const sim::LineDelay line{
        .latencyNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(behaviour_.lineLatency).count(),
        .gridNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(behaviour_.latencyGrid).count(),
        .gridOriginNs = gridPhaseNs_,
        .fifoTrigger = behaviour_.fifoTrigger,
        .characterNs = CharacterTimeNs};
    // As the simulator's: the behaviour's pace, or one character time apart.
    const std::int64_t spacingNs = behaviour_.byteDelay
                                       ? std::max<std::int64_t>(behaviour_.byteDelay->count(), 0)
                                       : CharacterTimeNs;
    std::vector<std::int64_t> departures(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        departures[i] = startNs + static_cast<std::int64_t>(i) * spacingNs;
    const std::vector<std::int64_t> arrivals = line.arrivalsNs(departures);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::int64_t arrives = arrivals[i];
        // No byte may arrive before the one queued ahead of it, even from an earlier reply; read()
        // and inQueueCount() rely on that order.
        output_.push_back(
            {std::max(arrives, output_.empty() ? arrives : output_.back().atNs), bytes[i]});
    }
    // Busy until the bytes have left, not arrived: ten bytes at 9600 baud take 10416660 ns,
    // whatever the line adds.
    busyUntilNs_ = startNs + static_cast<std::int64_t>(bytes.size()) * spacingNs;
}

} // namespace tavrine::test
