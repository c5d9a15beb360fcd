// The error bound a feed gives its samples: as far as the first bytes' holds vary, at most a
// character time, and a character time while the line is unknown.
#include "core/feed/LineSpread.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrine {
namespace {

TEST(LineSpread, TheBoundIsTheHoldsSpreadWithinOneCharacterTime) {
    const struct {
        const char* line;
        std::vector<std::int64_t> heldNs;
        double boundSeconds;
        int precision;
    } cases[] = {
        {"nothing known yet", {}, 1.0416e-3, -9},
        {"one reply tells no spread", {7'300'000}, 1.0416e-3, -9},
        {"a UART's FIFO: a steady hold", {7'300'000, 7'320'000, 7'310'000, 7'305'000}, 20e-6, -15},
        {"a USB adapter's 16 ms timer", {200'000, 15'900'000, 8'000'000}, 1.0416e-3, -9},
        {"a pseudo-terminal: no hold seen", {0, 0, 0}, 1e-6, -19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LineSpread line;
        for (const std::int64_t held : c.heldNs)
            line.add(held);
        EXPECT_NEAR(line.errorBoundSeconds(), c.boundSeconds, 1e-7);
        EXPECT_EQ(line.precisionLog2(), c.precision);
    }
}

TEST(LineSpread, TheLatestRepliesAloneCountSoAChangedLineIsFollowed) {
    LineSpread line;
    line.add(0);
    line.add(16'000'000); // a timer that was slow once
    for (std::size_t i = 0; i < LineSpread::Remembered; ++i)
        line.add(7'000'000 + static_cast<std::int64_t>(i) * 1000);
    EXPECT_EQ(line.count(), LineSpread::Remembered);
    EXPECT_EQ(line.minNs(), 7'000'000);
    EXPECT_EQ(line.maxNs(), 7'015'000);
    EXPECT_EQ(line.medianNs(), 7'007'500);
    EXPECT_NEAR(line.errorBoundSeconds(), 15e-6, 1e-9);
}

} // namespace
} // namespace tavrine
