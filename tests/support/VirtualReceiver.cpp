#include "tests/support/VirtualReceiver.h"

#include "tools/receiver_sim/ReceiverReplies.h"

#include <cmath>

namespace tavrine::test {
namespace {

constexpr std::int64_t NsPerSecond = 1000000000;
constexpr std::int64_t NsPerDay = 86400 * NsPerSecond;
// Time a spinning program lets pass with each look at the monotonic clock.
constexpr std::int64_t WatchStepNs = 1000;
// A byte at 9600 baud: start bit, eight data bits, stop bit.
constexpr std::int64_t CharacterTimeNs = 10 * NsPerSecond / 9600;
// The receiver's own thinking time before a reply that is not timed by a boundary.
constexpr std::int64_t ReplyLatencyNs = 20000000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

int commandIndex(const std::string& command) {
    if (command == "STUS") return 0;
    if (command == "DATE") return 1;
    if (command == "STIM") return 2;
    if (command == "TEMP") return 3;
    return -1;
}

} // namespace

VirtualClock::VirtualClock(DateTime trueStart, std::uint32_t startTick)
    : trueStart_(trueStart), startTick_(startTick) {}

std::uint32_t VirtualClock::tickCount() const {
    return startTick_ + static_cast<std::uint32_t>(elapsedNs_ / 1000000);
}

std::int64_t VirtualClock::peekNanoseconds() const {
    return static_cast<std::int64_t>(startTick_) * 1000000 + elapsedNs_;
}

std::int64_t VirtualClock::monotonicNanoseconds() const {
    const std::int64_t now = peekNanoseconds();
    elapsedNs_ += WatchStepNs;
    return now;
}

void VirtualClock::advanceTo(std::int64_t monotonicNs) {
    if (monotonicNs > peekNanoseconds()) elapsedNs_ = monotonicNs - peekNanoseconds() + elapsedNs_;
}

DateTime VirtualClock::trueTime() const {
    return DateTime{trueStart_.days + static_cast<double>(elapsedNs_) / NsPerDay};
}

DateTime VirtualClock::now() const {
    return DateTime{trueTime().days + pcOffsetDays_};
}

std::string VirtualClock::setLocalTime(const LocalTime& t) {
    const DateTime truth = trueTime();
    sets_.push_back({t, truth, peekNanoseconds()});
    pcOffsetDays_ = toDateTime(t).days - truth.days;
    return {};
}

Clock::PreparedSet VirtualClock::prepareSet(DateTime t) const {
    preparedAtNs_.push_back(peekNanoseconds());
    return Clock::prepareSet(t);
}

// One open of the line: reads and writes go to the receiver.
class VirtualReceiver::Line final : public SerialDevice {
public:
    explicit Line(VirtualReceiver& receiver) : r_(receiver) {}

    bool write(const std::string& bytes) override {
        if (r_.hungUp_) return false;
        r_.receive(bytes);
        return true;
    }

    bool readByte(std::chrono::milliseconds timeout, char& out) override {
        const std::int64_t now = r_.clock_.peekNanoseconds();
        const std::int64_t deadline = now + static_cast<std::int64_t>(timeout.count()) * 1000000;
        if (r_.hungUp_ || r_.output_.empty() || r_.output_.front().atNs > deadline) {
            r_.clock_.advanceTo(deadline);
            return false;
        }
        r_.clock_.advanceTo(r_.output_.front().atNs);
        out = r_.output_.front().value;
        r_.output_.pop_front();
        return true;
    }

    int inQueueCount() override {
        if (r_.hungUp_) return -1;
        const std::int64_t now = r_.clock_.peekNanoseconds();
        int count = 0;
        for (const Byte& b : r_.output_) {
            if (b.atNs > now) break;
            ++count;
        }
        return count;
    }

    bool close() override { return true; }
    std::chrono::nanoseconds characterTime() const override { return {}; }

private:
    VirtualReceiver& r_;
};

VirtualReceiver::VirtualReceiver(VirtualClock& clock, sim::ReceiverBehaviour behaviour,
                                 unsigned seed)
    : clock_(clock), behaviour_(std::move(behaviour)), random_(seed) {}

SerialOpenResult VirtualReceiver::open(const std::string&, int) {
    if (hungUp_) return {nullptr, "virtual line: No such file or directory"};
    // As an open discards what earlier users left unread.
    const std::int64_t now = clock_.peekNanoseconds();
    while (!output_.empty() && output_.front().atNs <= now)
        output_.pop_front();
    return {std::make_unique<Line>(*this), {}};
}

void VirtualReceiver::receive(const std::string& bytes) {
    input_ += bytes;
    for (std::size_t end; (end = input_.find('\n')) != std::string::npos;) {
        std::string line = input_.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        input_.erase(0, end + 1);
        commands_.push_back(line);
        const int count = static_cast<int>(commands_.size());
        if (behaviour_.hangUpAfterCommands >= 0 && count >= behaviour_.hangUpAfterCommands) {
            hungUp_ = true;
            output_.clear();
            return;
        }
        answer(line);
    }
}

std::tm VirtualReceiver::receiverTimeAt(std::int64_t monotonicNs, double offsetSeconds) const {
    const std::int64_t fromNowNs = monotonicNs - clock_.peekNanoseconds();
    const DateTime t{clock_.trueTime().days + (static_cast<double>(fromNowNs) / NsPerDay) +
                     offsetSeconds / 86400.0};
    const LocalTime local = decodeDateTime(t);
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_wday = local.dayOfWeek;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    return tm;
}

void VirtualReceiver::answer(const std::string& command) {
    const int index = commandIndex(command);
    if (behaviour_.silent || index < 0) return;
    const int occurrence = ++repliesByCommand_[static_cast<std::size_t>(index)];
    const sim::ReplyFault* fault = sim::faultFor(behaviour_.faults, command, occurrence);
    if (fault && fault->kind == sim::ReplyFaultKind::Lost) return;
    if (command == "STIM" && behaviour_.silentTime) return;

    std::int64_t start = std::max(clock_.peekNanoseconds(), busyUntilNs_) +
                         static_cast<std::int64_t>(behaviour_.replyDelay.count()) * 1000000;
    if (fault && (fault->kind == sim::ReplyFaultKind::Late ||
                  (fault->kind == sim::ReplyFaultKind::Delayed && command != "STIM")))
        start += static_cast<std::int64_t>(fault->lateBy.count()) * 1000000;
    double offset = behaviour_.clockOffsetSeconds;
    if (fault && fault->kind == sim::ReplyFaultKind::Shifted) offset += fault->shiftSeconds;

    std::string text;
    if (command == "STUS") {
        const auto& lines = behaviour_.statusLines;
        if (lines.empty()) return;
        const std::size_t i = std::min(nextStatusLine_, lines.size() - 1);
        if (nextStatusLine_ < lines.size()) ++nextStatusLine_;
        text = behaviour_.rawStatusLines ? lines[i] : sim::withCheckCharacters(lines[i]);
        start += ReplyLatencyNs;
    } else if (command == "DATE") {
        start += ReplyLatencyNs;
        text = sim::receiverDateText(receiverTimeAt(start, offset));
    } else if (command == "STIM") {
        // The reply leaves on the receiver's next second boundary, naming the second it begins.
        const DateTime receiverNow{clock_.trueTime().days +
                                   static_cast<double>(start - clock_.peekNanoseconds()) /
                                       NsPerDay +
                                   behaviour_.clockOffsetSeconds / 86400.0};
        const std::int64_t receiverNs = std::llround(receiverNow.days * 86400e9);
        start += (floorDiv(receiverNs, NsPerSecond) + 1) * NsPerSecond - receiverNs;
        text = sim::receiverTimeText(receiverTimeAt(start + 1000, offset));
        if (fault && fault->kind == sim::ReplyFaultKind::Delayed)
            start += static_cast<std::int64_t>(fault->lateBy.count()) * 1000000;
    } else {
        start += ReplyLatencyNs;
        text = sim::withCheckCharacters(behaviour_.temperatureText);
    }
    send(start, framed(text, fault));
}

std::string VirtualReceiver::framed(const std::string& line, const sim::ReplyFault* fault) {
    if (fault && fault->kind == sim::ReplyFaultKind::Cut) return sim::cutLine(line);
    if (fault && fault->kind == sim::ReplyFaultKind::Garbled)
        return sim::garbledLine(line, random_) + "\r\n";
    return line + "\r\n";
}

void VirtualReceiver::send(std::int64_t startNs, const std::string& bytes) {
    std::int64_t at = startNs;
    for (char c : bytes) {
        output_.push_back({at, c});
        at += CharacterTimeNs;
    }
    busyUntilNs_ = at;
}

} // namespace tavrine::test
