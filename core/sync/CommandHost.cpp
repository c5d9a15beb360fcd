/*
 * Prints messages as printable text and sleeps through waits in slices, calling onWait between
 * them.
 */
#include "core/sync/CommandHost.h"

#include "core/rtl/Utf8Text.h"

#include <algorithm>
#include <thread>

namespace tavrine {

void CommandHost::showMessage(const std::string& text) {
    messages_ << printableText(text) << '\n' << std::flush;
}

void CommandHost::processEvents(std::chrono::nanoseconds maxWait) {
    // A fixed end keeps time spent in onWait from adding to the wait: 1200 ms sleeps about 500,
    // 500 and 200.
    const auto end = std::chrono::steady_clock::now() + maxWait;
    for (;;) {
        if (onWait) onWait();
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= left.zero()) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, SignOfLifeInterval));
    }
}

} // namespace tavrine
