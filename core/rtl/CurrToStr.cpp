// CurrToStr: a value rounded to four decimals, written without trailing zeros.
#include "core/rtl/CurrToStr.h"

#include "core/rtl/ExactRounding.h"

#include <cmath>
#include <limits>

namespace tavrine {

// The tie is decided on the double's exact binary value, not on value × 10000 in floating
// point: 0.00005 is stored a little above one half of 0.0001 and so rounds up to 0.0001, as
// the original's extended-precision conversion did. Values beyond the currency range
// saturate; a NaN counts as zero.
std::int64_t roundToCurrency(double value) {
    if (const auto rounded = roundProductTiesToEven(value, 10000)) return *rounded;
    if (std::isnan(value)) return 0;
    return value < 0 ? -std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::max();
}

std::string CurrToStr(double value, const RegionalSettings& rs) {
    const std::int64_t units = roundToCurrency(value);
    if (units == 0) return "0";

    // Never the most negative int64 (saturation stops one short), so the negation is safe.
    const std::uint64_t magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
    std::string text = units < 0 ? "-" : "";
    text += std::to_string(magnitude / 10000);

    std::uint64_t decimals = magnitude % 10000;
    if (decimals != 0) {
        int digits = 4;
        while (decimals % 10 == 0) {
            decimals /= 10;
            --digits;
        }
        std::string fraction = std::to_string(decimals);
        fraction.insert(0, static_cast<std::size_t>(digits) - fraction.size(), '0');
        text += rs.decimalSeparator;
        text += fraction;
    }
    return text;
}

} // namespace tavrine
