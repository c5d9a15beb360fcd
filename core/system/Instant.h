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

// `t` as whole seconds and the nanoseconds after them: instants more than 292 years apart have
// a difference in seconds, not in nanoseconds.
struct SplitInstant {
    std::int64_t seconds;
    std::int64_t nanoseconds; // 0 to 999999999
};
inline SplitInstant splitInstant(SysTime t) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(t);
    return {whole.time_since_epoch().count(), (t - whole).count()};
}

// Seconds from `from` to `to` (positive when `to` is later), for instants any distance apart.
inline double secondsBetween(SysTime from, SysTime to) {
    const SplitInstant a = splitInstant(from), b = splitInstant(to);
    return static_cast<double>(b.seconds - a.seconds) +
           static_cast<double>(b.nanoseconds - a.nanoseconds) / 1e9;
}

inline SysTime plusSeconds(SysTime t, double seconds) {
    return t + std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

} // namespace tavrine
