/*
 * Speaks only when the latest problem's text changes, so a repeat of the same failure stays
 * silent.
 */
#include "core/log/LogWriteWatch.h"

namespace tavrine {

std::string LogWriteWatch::news(const LogWriteOutcome& outcome) {
    std::string now = outcome.problem();
    if (now == said_) return {};
    said_ = std::move(now);
    return said_.empty() ? "log written again" : logNotWrittenText(outcome);
}

} // namespace tavrine
