/*
 * Keeps the latest holds and placement uncertainties in two queues that grow and shrink together,
 * and derives from them one error bound, which is then rounded up to a power of two.
 */
#include "core/feed/LineSpread.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrine {
namespace {

// Below this the system's own clock reading and scheduling are what limit a sample.
constexpr double SmallestBoundSeconds = 1e-6;

} // namespace

void LineSpread::add(std::int64_t heldNs, std::int64_t uncertaintyNs) {
    held_.push_back(std::max<std::int64_t>(heldNs, 0));
    uncertainty_.push_back(std::max<std::int64_t>(uncertaintyNs, 0));
    if (held_.size() > Remembered) {
        held_.pop_front();
        uncertainty_.pop_front();
    }
}

std::int64_t LineSpread::uncertaintyNs() const {
    return uncertainty_.empty() ? 0 : *std::max_element(uncertainty_.begin(), uncertainty_.end());
}

std::int64_t LineSpread::medianNs() const {
    if (held_.empty()) return 0;
    std::vector<std::int64_t> sorted(held_.begin(), held_.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    // With 16 holds this averages the sorted entries 7 and 8.
    return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

std::int64_t LineSpread::minNs() const {
    return held_.empty() ? 0 : *std::min_element(held_.begin(), held_.end());
}

std::int64_t LineSpread::maxNs() const {
    return held_.empty() ? 0 : *std::max_element(held_.begin(), held_.end());
}

double LineSpread::errorBoundSeconds() const {
    const std::int64_t spread = held_.size() < 2 ? CharacterNs : maxNs() - minNs();
    // The character time caps the spread but not the uncertainty: holds of 0.2 and 0.5 ms with an
    // uncertainty of 2 ms give 2 ms.
    const std::int64_t bound = std::max(std::min(spread, CharacterNs), uncertaintyNs());
    return std::max(static_cast<double>(bound) / 1e9, SmallestBoundSeconds);
}

int LineSpread::precisionLog2() const {
    // The bound's floor keeps the logarithm finite when all holds are equal. A bound of 0.002 s
    // gives -8, about 3.9 ms.
    return static_cast<int>(std::ceil(std::log2(errorBoundSeconds())));
}

} // namespace tavrine
