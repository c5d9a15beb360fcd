// Whole runs in virtual time on the set path the program takes (boot-clock alignment), where the
// value set and the instant it is set are known exactly: the value must be the receiver's time
// at that instant, however late the pump wakes, across the midnight and tick-wrap guards, and a
// port that then fails to close must not hide that the clock was set.
#include "core/AppState.h"
#include "core/sync/Synchroniser.h"
#include "core/system/TimeZones.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReceiver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace tavrine {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

constexpr std::uint32_t TickWrapGuard = 4294957295u; // 2^32 - 10001
// The spin reads the clock once per microsecond of virtual time; a set is that exact.
constexpr double ExactSeconds = 20e-6;

std::vector<std::string> commandsAfterWakeUp(const std::vector<std::string>& commands) {
    std::vector<std::string> out;
    for (const auto& c : commands)
        if (!c.empty()) out.push_back(c);
    return out;
}

// The line to the receiver, watched: closes fail from the `failFrom`-th on (the run closes once
// to wake the receiver, once at its end), and the tick at which each time reply's first bytes
// were read is noted; everything else goes to the line underneath.
class WatchedLine final : public SerialPortOpener {
public:
    WatchedLine(SerialPortOpener& line, const Clock& clock, int failFrom)
        : line_(line), clock_(clock), failFrom_(failFrom) {}
    SerialOpenResult open(const std::string& portName, int baudRate) override {
        SerialOpenResult opened = line_.open(portName, baudRate);
        if (opened.device)
            opened.device = std::make_unique<Device>(std::move(opened.device), *this);
        return opened;
    }
    const std::vector<std::uint32_t>& timeReplyTicks() const { return timeReplyTicks_; }

private:
    class Device final : public SerialDevice {
    public:
        Device(std::unique_ptr<SerialDevice> inner, WatchedLine& owner)
            : inner_(std::move(inner)), owner_(owner) {}
        bool write(const std::string& bytes) override {
            owner_.awaitingTimeReply_ = bytes == "STIM\r\n";
            return inner_->write(bytes);
        }
        std::size_t read(std::chrono::milliseconds timeout, char* buffer,
                         std::size_t capacity) override {
            const std::size_t count = inner_->read(timeout, buffer, capacity);
            if (count > 0 && owner_.awaitingTimeReply_) {
                owner_.timeReplyTicks_.push_back(owner_.clock_.tickCount());
                owner_.awaitingTimeReply_ = false;
            }
            return count;
        }
        int inQueueCount() override { return inner_->inQueueCount(); }
        bool close() override { return ++owner_.closes_ < owner_.failFrom_ && inner_->close(); }
        std::chrono::nanoseconds characterTime() const override { return inner_->characterTime(); }

    private:
        std::unique_ptr<SerialDevice> inner_;
        WatchedLine& owner_;
    };

    SerialPortOpener& line_;
    const Clock& clock_;
    int failFrom_;
    int closes_ = 0;
    bool awaitingTimeReply_ = false;
    std::vector<std::uint32_t> timeReplyTicks_;
};

// One run against a receiver that tells the true time, the PC clock `pcOffset` seconds off it.
struct VirtualRun {
    VirtualRun(DateTime trueStart, std::uint32_t startTick, double pcOffset = -2.5,
               int failClosesFrom = 1000)
        : clock(test::localInstant(trueStart), startTick), receiver(clock, {}, 1),
          line(receiver, clock, failClosesFrom), state(line, clock), host(clock),
          sync(state, host, regional) {
        clock.setPcOffsetSeconds(pcOffset);
        state.Log.LogFileName = dir.file("tavrine261215.log");
    }

    // Value set minus the true time at the instant of the set, in seconds.
    double setError() const {
        const auto& set = clock.sets().front();
        return secondsBetween(set.trueTime, set.value);
    }

    test::TempDir dir;
    RegionalSettings regional = RegionalSettings::japanese();
    test::VirtualClock clock;
    test::VirtualReceiver receiver;
    WatchedLine line;
    AppState state;
    test::VirtualHost host;
    Synchroniser sync;
};

TEST(SetMoment, TheValueSetIsTheTimeAtTheSetInstantHoweverLateThePumpWakes) {
    for (std::int64_t lateNs : {0LL, 300000LL, 3000000LL, 40000000LL}) {
        SCOPED_TRACE(lateNs);
        VirtualRun run(encodeDateTime(2026, 12, 15, 10, 0, 0, 300000000), 1000);
        run.host.lateWakeUpNs = lateNs;
        const RunReport report = run.sync.TimeGetSet();
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << run.host.status;
        ASSERT_EQ(run.clock.sets().size(), 1u);
        EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
        // Set on the boundary one second after the time reply's, or as soon after as the pump
        // woke: never before it.
        const double afterBoundary =
            static_cast<double>(toUnixNs(run.clock.sets().front().trueTime) % 1000000000) / 1e9;
        EXPECT_LT(afterBoundary, 1e-9 * static_cast<double>(lateNs) + ExactSeconds);
        EXPECT_NEAR(*report.adjustmentSeconds, 2.5, 0.05);
    }
}

// Readings within ten seconds of the receiver's midnight are taken again once it has passed (the
// date and the time may name different days then), and a set phase whose tick lies near the
// wrap waits ten seconds and reads again; what is set is the time of the last reading, on its
// own boundary.
TEST(SetMoment, GuardsSetTheTimeTheyReadAgain) {
    struct Case {
        const char* name;
        DateTime trueStart;
        std::uint32_t startTick;
        std::vector<std::string> commands;
        LocalTime value; // as set, to the second
    } cases[] = {
        // The set phase's replies name 23:59:49 and 23:59:50: past midnight they are asked
        // again, 00:00:11 and 00:00:12, and the next day's 00:00:13 is set.
        {"the set phase before midnight",
         encodeDateTime(2026, 12, 15, 23, 59, 45, 300000000),
         1000,
         {"STUS", "DATE", "STIM", "STIM", "STIM", "STIM", "STIM", "DATE"},
         {2026, 12, 3, 16, 0, 0, 13}},
        // The check's time reply names 23:59:51: the date asked before it may be the day
        // before; the check asks both again at 00:00:11.
        {"the check before midnight",
         encodeDateTime(2026, 12, 15, 23, 59, 48, 300000000),
         1000,
         {"STUS", "DATE", "STIM", "DATE", "STIM", "STIM", "STIM", "DATE"},
         {2026, 12, 3, 16, 0, 0, 14}},
        // Just after midnight a date reply may still name the day before.
        {"the check after midnight",
         encodeDateTime(2026, 12, 16, 0, 0, 1, 300000000),
         1000,
         {"STUS", "DATE", "STIM", "DATE", "STIM", "STIM", "STIM", "DATE"},
         {2026, 12, 3, 16, 0, 0, 14}},
        // The set phase's last reply comes at a tick past the guard: 10:00:17 after the wait.
        {"tick wrap",
         encodeDateTime(2026, 12, 15, 10, 0, 0, 300000000),
         TickWrapGuard - 3000,
         {"STUS", "DATE", "STIM", "STIM", "STIM", "STIM", "STIM", "DATE"},
         {2026, 12, 2, 15, 10, 0, 18}},
        {"neither",
         encodeDateTime(2026, 12, 15, 23, 59, 40, 300000000),
         TickWrapGuard - 10000,
         {"STUS", "DATE", "STIM", "STIM", "STIM", "DATE"},
         {2026, 12, 2, 15, 23, 59, 46}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRun run(c.trueStart, c.startTick);
        const RunReport report = run.sync.TimeGetSet();
        EXPECT_EQ(commandsAfterWakeUp(run.receiver.commands()), c.commands);
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << run.host.status;
        ASSERT_EQ(run.clock.sets().size(), 1u);
        const LocalTime set = decodeDateTime(localDateTime(run.clock.sets().front().value));
        EXPECT_EQ(
            std::vector<int>({set.year, set.month, set.day, set.hour, set.minute, set.second}),
            std::vector<int>({c.value.year, c.value.month, c.value.day, c.value.hour,
                              c.value.minute, c.value.second}));
        EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
        EXPECT_NEAR(*report.adjustmentSeconds, 2.5, 0.05);
    }
}

// The tick-wrap guard from its very tick on: a set phase whose last reply came at 2^32 - 10001
// waits and reads again, one that came a tick earlier is set at once.
TEST(SetMoment, TheTickWrapGuardBeginsAtItsTick) {
    // Half a millisecond off the true second: the replies' first bytes come mid-tick, so the
    // tick of each read is the tick the run notes.
    const DateTime start = encodeDateTime(2026, 12, 15, 10, 0, 0, 300500000);
    // Virtual time runs alike from any start tick: a run far from the wrap tells how many ticks
    // after its start the set phase's last reply comes (the check's reply, then two).
    VirtualRun far(start, 1000);
    ASSERT_EQ(far.sync.TimeGetSet().outcome, RunOutcome::Adjusted) << far.host.status;
    ASSERT_EQ(far.line.timeReplyTicks().size(), 3u);
    const std::uint32_t lastReplyAfterStart = far.line.timeReplyTicks().back() - 1000;
    const std::vector<std::string> setAtOnce = {"STUS", "DATE", "STIM", "STIM", "STIM", "DATE"};
    const std::vector<std::string> readAgain = {"STUS", "DATE", "STIM", "STIM",
                                                "STIM", "STIM", "STIM", "DATE"};
    struct Case {
        std::uint32_t lastReplyTick;
        const std::vector<std::string>& commands;
    } cases[] = {{TickWrapGuard - 1, setAtOnce}, {TickWrapGuard, readAgain}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastReplyTick);
        VirtualRun run(start, c.lastReplyTick - lastReplyAfterStart);
        const RunReport report = run.sync.TimeGetSet();
        ASSERT_GE(run.line.timeReplyTicks().size(), 3u);
        EXPECT_EQ(run.line.timeReplyTicks()[2], c.lastReplyTick);
        EXPECT_EQ(commandsAfterWakeUp(run.receiver.commands()), c.commands);
        ASSERT_EQ(report.outcome, RunOutcome::Adjusted) << run.host.status;
        ASSERT_EQ(run.clock.sets().size(), 1u);
        EXPECT_NEAR(run.setError(), 0.0, ExactSeconds);
    }
}

TEST(SetMoment, APortThatFailsToCloseAfterTheSetStillReportsTheSet) {
    struct Case {
        const char* name;
        double pcOffset;
        bool set;
        std::string event; // before the close failure
    } cases[] = {
        {"adjusted", -2.5, true, "[AdjustTime] (2."},
        {"limit reached", -5000, false, "[Don't Adjust] RadioClock Time:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualRun run(encodeDateTime(2026, 12, 15, 10, 0, 0, 300000000), 1000, c.pcOffset, 2);
        const RunReport report = run.sync.TimeGetSet();
        EXPECT_EQ(report.outcome, RunOutcome::CloseFailed);
        EXPECT_EQ(report.clockWasSet, c.set);
        EXPECT_EQ(run.clock.sets().size(), c.set ? 1u : 0u);
        EXPECT_EQ(report.adjustmentSeconds.has_value(), c.set);
        EXPECT_EQ(report.statusText, "COM3のクローズに失敗しました。");
        EXPECT_THAT(test::stampedLogLines(run.state.Log.LogFileName),
                    ElementsAre(StartsWith(test::logged(c.event)),
                                test::logged("[Error] COM3のクローズに失敗しました。")));
        EXPECT_TRUE(run.state.RS232.Opened()) << "a port that did not close is still held";
    }
}

} // namespace
} // namespace tavrine
