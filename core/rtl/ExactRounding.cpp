// Exact rounding of value × factor with a small portable 128-bit product.
#include "core/rtl/ExactRounding.h"

#include <cmath>
#include <limits>

namespace tavrine {
namespace {

// An unsigned 128-bit number; enough for a 53-bit mantissa times a 64-bit factor.
struct U128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
};

U128 multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t mask = 0xFFFFFFFFu;
    const std::uint64_t aLo = a & mask, aHi = a >> 32;
    const std::uint64_t bLo = b & mask, bHi = b >> 32;
    const std::uint64_t ll = aLo * bLo;
    const std::uint64_t lh = aLo * bHi;
    const std::uint64_t hl = aHi * bLo;
    const std::uint64_t hh = aHi * bHi;
    const std::uint64_t middle = (ll >> 32) + (lh & mask) + (hl & mask);
    U128 r;
    r.lo = (middle << 32) | (ll & mask);
    r.hi = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
    return r;
}

// x >> shift for 0 < shift < 128.
U128 shiftRight(U128 x, int shift) {
    if (shift >= 64) return {0, x.hi >> (shift - 64)};
    return {x.hi >> shift, (x.lo >> shift) | (x.hi << (64 - shift))};
}

// The low `bits` bits of x for 0 < bits < 128.
U128 lowBits(U128 x, int bits) {
    if (bits >= 64) {
        const int high = bits - 64;
        return {high == 0 ? 0 : x.hi & ((std::uint64_t{1} << high) - 1), x.lo};
    }
    return {0, x.lo & ((std::uint64_t{1} << bits) - 1)};
}

// 2^bit for 0 <= bit < 128.
U128 powerOfTwo(int bit) {
    if (bit >= 64) return {std::uint64_t{1} << (bit - 64), 0};
    return {0, std::uint64_t{1} << bit};
}

int compare(U128 a, U128 b) {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
}

constexpr std::uint64_t MaxMagnitude = std::numeric_limits<std::int64_t>::max();

} // namespace

std::optional<std::int64_t> roundProductTiesToEven(double value, std::uint64_t factor) {
    if (!std::isfinite(value)) return std::nullopt;
    if (value == 0.0 || factor == 0) return 0;

    // |value| = mantissa × 2^-shift exactly, mantissa below 2^53.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent;
    const U128 product = multiply(mantissa, factor); // below 2^117

    std::uint64_t magnitude = 0;
    if (shift <= 0) {
        const int up = -shift;
        if (up >= 63 || product.hi != 0 || product.lo > (MaxMagnitude >> up)) return std::nullopt;
        magnitude = product.lo << up;
    } else if (shift >= 118) {
        return 0; // the product is below 2^117, less than half a unit
    } else {
        const U128 quotient = shiftRight(product, shift);
        if (quotient.hi != 0 || quotient.lo > MaxMagnitude) return std::nullopt;
        magnitude = quotient.lo;
        const int side = compare(lowBits(product, shift), powerOfTwo(shift - 1));
        if (side > 0 || (side == 0 && (magnitude & 1) != 0)) {
            if (magnitude == MaxMagnitude) return std::nullopt;
            ++magnitude;
        }
    }
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    return value < 0 ? -signedMagnitude : signedMagnitude;
}

} // namespace tavrine
