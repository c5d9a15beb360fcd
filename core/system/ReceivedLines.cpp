/*
 * An overlong line stays in the buffer and blocks those behind it; tooLong() tells this from a
 * line still arriving.
 */
#include "core/system/ReceivedLines.h"

#include <algorithm>

namespace tavrine {

std::optional<std::string> ReceivedLines::take(std::size_t maxBytes) {
    const std::size_t end = bytes_.find('\n');
    if (end == std::string::npos || end > maxBytes) return std::nullopt;
    std::string line = bytes_.substr(0, end);
    bytes_.erase(0, end + 1);
    return line;
}

bool ReceivedLines::tooLong(std::size_t maxBytes) const {
    // Without a newline find gives npos, so the unfinished line's size counts.
    return std::min(bytes_.find('\n'), bytes_.size()) > maxBytes;
}

} // namespace tavrine
