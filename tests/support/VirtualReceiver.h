// Whole runs in virtual time: a clock that moves only when the run waits or watches it, and a
// receiver on a virtual line that answers as the receiver simulator does (same replies, same
// faults), so that a thousand runs of seconds each take a moment.
#pragma once

#include "core/sync/SyncHost.h"
#include "core/system/Clock.h"
#include "core/system/SerialDevice.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace tavrine::test {

// True time starts at `trueStart`; the PC's wall clock is true time plus an offset that a set
// moves. Every read of the monotonic clock lets a microsecond pass, as for a program that spins.
class VirtualClock final : public Clock {
public:
    struct Set {
        LocalTime value;
        DateTime trueTime;          // true time at the instant of the set
        std::int64_t atMonotonicNs; // the monotonic clock then
    };

    VirtualClock(DateTime trueStart, std::uint32_t startTick);

    std::uint32_t tickCount() const override;
    std::int64_t monotonicNanoseconds() const override;
    DateTime now() const override;
    std::string setLocalTime(const LocalTime& t) override;
    // Records when each set was prepared (the monotonic clock), then prepares as any clock.
    PreparedSet prepareSet(DateTime t) const override;
    const std::vector<std::int64_t>& preparedAtNs() const { return preparedAtNs_; }

    void advance(std::int64_t ns) { elapsedNs_ += ns; }
    void advanceTo(std::int64_t monotonicNs);
    // The monotonic clock without letting time pass.
    std::int64_t peekNanoseconds() const;
    DateTime trueTime() const;
    void setPcOffsetSeconds(double seconds) { pcOffsetDays_ = seconds / 86400.0; }
    const std::vector<Set>& sets() const { return sets_; }

private:
    DateTime trueStart_;
    std::uint32_t startTick_;
    mutable std::int64_t elapsedNs_ = 0;
    double pcOffsetDays_ = 0.0;
    std::vector<Set> sets_;
    mutable std::vector<std::int64_t> preparedAtNs_;
};

// The window's part in virtual time: each pass of event dispatching lets the whole wait pass.
class VirtualHost final : public SyncHost {
public:
    explicit VirtualHost(VirtualClock& clock) : clock_(clock) {}
    std::string portName = "COM3";
    int limit = 60;
    int replies = 1; // time replies before a set
    // How much later than asked a sleeping pass wakes, as a busy machine's scheduler may.
    std::int64_t lateWakeUpNs = 0;
    std::string portNameText() const override { return portName; }
    int noAdjustLimit() const override { return limit; }
    int timeReplies() const override { return replies; }
    void setStatusText(const std::string& text) override { status = text; }
    void showMessage(const std::string&) override {}
    void processEvents(std::chrono::nanoseconds maxWait) override {
        clock_.advance(maxWait.count() + (maxWait.count() > 0 ? lateWakeUpNs : 0));
    }
    std::string status;

private:
    VirtualClock& clock_;
};

// The receiver at the end of a virtual line. Its clock is true time plus the behaviour's offset;
// it answers one command at a time, "STIM" on its next second boundary, each byte a character
// time (9600 baud) after the one before. Every port name leads to it.
class VirtualReceiver final : public SerialPortOpener {
public:
    VirtualReceiver(VirtualClock& clock, sim::ReceiverBehaviour behaviour, unsigned seed);

    SerialOpenResult open(const std::string& portName, int baudRate) override;
    const std::vector<std::string>& commands() const { return commands_; }

private:
    class Line;
    struct Byte {
        std::int64_t atNs;
        char value;
    };
    void receive(const std::string& bytes);
    void answer(const std::string& command);
    void send(std::int64_t startNs, const std::string& bytes);
    std::string framed(const std::string& line, const sim::ReplyFault* fault);
    std::tm receiverTimeAt(std::int64_t monotonicNs, double offsetSeconds) const;

    VirtualClock& clock_;
    sim::ReceiverBehaviour behaviour_;
    std::mt19937 random_;
    std::string input_;
    std::deque<Byte> output_;
    std::int64_t busyUntilNs_ = 0;
    std::size_t nextStatusLine_ = 0;
    std::vector<std::string> commands_;
    std::vector<int> repliesByCommand_ = std::vector<int>(4, 0);
    bool hungUp_ = false;
};

} // namespace tavrine::test
