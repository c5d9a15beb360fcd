// Currency-style number texts: the value rounded to four decimals, ties to even.
#pragma once

#include "core/rtl/RegionalSettings.h"

#include <cstdint>
#include <string>

namespace tavrine {

// Rounds to the nearest multiple of 0.0001, ties to even, as a count of ten-thousandths.
std::int64_t roundToCurrency(double value);

// CurrToStr of the rounded value: no trailing zeros, no thousands separators, the user's
// decimal separator, a leading "-" when negative, "0" for zero.
std::string CurrToStr(double value, const RegionalSettings& rs);

} // namespace tavrine
