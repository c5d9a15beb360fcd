// Rounds a double times a whole number to the nearest integer without floating-point error.
#pragma once

#include <cstdint>
#include <optional>

namespace tavrine {

// The integer nearest to value × factor, ties to even, computed from the exact binary value
// of `value` (so 0.00005 × 10000, which is a little above one half, rounds up). Empty when
// `value` is not finite or the result does not fit in a signed 64-bit integer.
std::optional<std::int64_t> roundProductTiesToEven(double value, std::uint64_t factor);

} // namespace tavrine
