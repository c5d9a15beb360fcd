// Instants on the UTC line: every reading, clock value, difference and value to set of a run is
// one of these; wall time in a zone appears only where a person reads it.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavrine {

using SysTime = std::chrono::sys_time<std::chrono::nanoseconds>;

inline SysTime fromUnixNs(std::int64_t ns) {
    return SysTime{std::chrono::nanoseconds{ns}};
}

inline std::int64_t toUnixNs(SysTime t) {
    return t.time_since_epoch().count();
}

// Seconds from `from` to `to` (positive when `to` is later).
inline double secondsBetween(SysTime from, SysTime to) {
    return std::chrono::duration<double>(to - from).count();
}

inline SysTime plusSeconds(SysTime t, double seconds) {
    return t + std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

} // namespace tavrine
