// The run's wait on the 32-bit tick, over the whole range of counts: it sleeps in the event pump
// for exactly as long as the count says, and never asks the pump for a negative sleep.
#include "core/AppState.h"
#include "core/sync/Synchroniser.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tavrine {
namespace {

// A pump in virtual time: each pass lets the requested sleep pass on a frozen clock. A wait that
// keeps asking without sleeping would spin for weeks; it is stopped after a few thousand passes.
class RecordingPump final : public SyncHost {
public:
    explicit RecordingPump(test::TestClock& clock) : clock_(clock) {}
    std::vector<std::int64_t> sleepsMs;

    std::string portNameText() const override { return "COM1"; }
    int noAdjustLimit() const override { return 0; }
    void setStatusText(const std::string&) override {}
    void showMessage(const std::string&) override {}
    void processEvents(std::chrono::nanoseconds maxWait) override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(maxWait);
        sleepsMs.push_back(ms.count());
        if (sleepsMs.size() > 5000) throw std::runtime_error("the wait spins");
        if (ms.count() > 0) clock_.advance(ms);
    }

private:
    test::TestClock& clock_;
};

TEST(WaitPumping, SleepsExactlyUntilTheTickIsPastTheTargetForEveryCount) {
    struct Case {
        std::uint32_t count;
        std::int64_t sleptMs; // one pass sleeping this long
    } cases[] = {
        {0, 1},
        {1, 2},
        {2000, 2001},
        {0x7FFFFFFEu, 0x7FFFFFFFLL},
        {0x7FFFFFFFu, 0x80000000LL}, // one more than a 32-bit int holds
        {0x80000000u, 0x80000001LL}, // half the range: waited out
        {0x80000001u, 0},            // negative in 32 bits: already past
        {0xFFFFFC18u, 0},            // -1000, as the set wait gets it when the moment is past
        {0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Near the wrap, so that the long waits cross it.
        test::TestClock clock(0xFFFFF000u, 0);
        FixedPortMap nowhere("/nonexistent");
        auto opener = makeSystemSerialPortOpener(&nowhere);
        AppState state(*opener, clock);
        RecordingPump pump(clock);
        const RegionalSettings regional = RegionalSettings::japanese();
        Synchroniser sync(state, pump, regional);
        const std::uint32_t start = clock.tickCount();

        ASSERT_NO_THROW(sync.WaitPumping(c.count));
        EXPECT_EQ(pump.sleepsMs, std::vector<std::int64_t>{c.sleptMs});
        EXPECT_EQ(clock.tickCount() - start, static_cast<std::uint32_t>(c.sleptMs));
    }
}

} // namespace
} // namespace tavrine
