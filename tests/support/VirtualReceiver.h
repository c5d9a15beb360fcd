// Whole runs in virtual time: a clock that moves only when the run waits or watches it, and a
// receiver on a virtual line that answers as the receiver simulator does (same replies, same
// faults), so that a thousand runs of seconds each take a moment.
#pragma once

#include "core/rtl/DateTime.h"
#include "core/sync/SyncHost.h"
#include "core/system/Clock.h"
#include "core/system/SerialDevice.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tavrine::test {

// The instant of a local wall time of this machine: where a test's virtual time starts.
SysTime localInstant(DateTime local);

// True time starts at `trueStart`; the PC's system clock is true time plus an offset that a set
// moves. Every read of the boot clock lets a microsecond pass, as for a program that spins.
class VirtualClock final : public Clock {
public:
    struct Set {
        SysTime value;
        SysTime trueTime;      // true time at the instant of the set
        std::int64_t atBootNs; // the boot clock then
    };

    VirtualClock(SysTime trueStart, std::uint32_t startTick);

    std::uint32_t tickCount() const override;
    std::int64_t bootNanoseconds() const override;
    std::int64_t sleptNanoseconds() const override { return sleptNs_; }
    SysTime now() const override;
    std::string set(const std::function<SysTime()>& valueNow) override;

    void advance(std::int64_t ns);
    void advanceTo(std::int64_t bootNs);
    // The boot clock without letting time pass.
    std::int64_t peekNanoseconds() const;
    SysTime trueTime() const;
    void setPcOffsetSeconds(double seconds) {
        pcOffsetNs_ = static_cast<std::int64_t>(seconds * 1e9);
    }
    double pcOffsetSeconds() const { return static_cast<double>(pcOffsetNs_) / 1e9; }
    // Once the boot clock reaches `atNs`, the machine sleeps `lengthNs` (true time and the boot
    // clock move on together, the program sees none of it) and wakes with its system clock
    // `resumeErrorNs` off, as a resume from the battery clock may leave it.
    void suspendAt(std::int64_t atNs, std::int64_t lengthNs, std::int64_t resumeErrorNs);
    const std::vector<Set>& sets() const { return sets_; }

private:
    void passTo(std::int64_t elapsedNs) const;

    SysTime trueStart_;
    std::uint32_t startTick_;
    mutable std::int64_t elapsedNs_ = 0;
    mutable std::int64_t pcOffsetNs_ = 0;
    struct Suspend {
        std::int64_t atNs, lengthNs, resumeErrorNs;
    };
    mutable std::optional<Suspend> suspend_;
    mutable std::int64_t sleptNs_ = 0;
    std::vector<Set> sets_;
};

// The window's part in virtual time: each pass of event dispatching lets the whole wait pass.
class VirtualHost final : public SyncHost {
public:
    explicit VirtualHost(VirtualClock& clock) : clock_(clock) {}
    std::string portName = "COM3";
    int limit = 60;
    int replies = 1;            // time replies before a set
    std::string zone = "local"; // of the receiver's replies
    // How much later than asked a sleeping pass wakes, as a busy machine's scheduler may.
    std::int64_t lateWakeUpNs = 0;
    std::string portNameText() const override { return portName; }
    int noAdjustLimit() const override { return limit; }
    int timeReplies() const override { return replies; }
    std::string receiverTimeZone() const override { return zone; }
    void setStatusText(const std::string& text) override {
        status = text;
        statuses.push_back(text);
    }
    void showMessage(const std::string&) override {}
    void processEvents(std::chrono::nanoseconds maxWait) override {
        // Events handled in this pass, as a click that arrives during a wait.
        std::vector<std::function<void()>> due;
        due.swap(posted);
        for (auto& event : due)
            event();
        clock_.advance(maxWait.count() + (maxWait.count() > 0 ? lateWakeUpNs : 0));
    }
    std::string status;
    std::vector<std::string> statuses;
    std::vector<std::function<void()>> posted; // run at the next pass

private:
    VirtualClock& clock_;
};

// The receiver at the end of a virtual line. Its clock is true time plus the behaviour's offset;
// it answers one command at a time, "STIM" on its next second boundary, each byte a character
// time (9600 baud) after the one before, or the behaviour's byteDelay. Every port name leads to
// it.
class VirtualReceiver final : public SerialPortOpener {
public:
    VirtualReceiver(VirtualClock& clock, sim::ReceiverBehaviour behaviour, unsigned seed);

    SerialOpenResult open(const std::string& portName, int baudRate) override;
    const std::vector<std::string>& commands() const { return commands_; }
    // As the simulator's: faults and status lines count again from this behaviour on.
    void setBehaviour(const sim::ReceiverBehaviour& behaviour) {
        behaviour_ = behaviour;
        nextStatusLine_ = 0;
        repliesByCommand_.assign(4, 0);
    }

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
    // The receiver's wall time at a boot-clock instant, its clock `offsetSeconds` from true time.
    std::tm receiverWallAt(std::int64_t bootNs, double offsetSeconds) const;
    std::int64_t gridPhaseNs_ = 0;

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
