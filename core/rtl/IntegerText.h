// Integer texts as the run-time library reads them (StrToInt, and the settings file's values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrine {

// Leading blanks, one optional sign, then decimal digits or a hexadecimal form ("$", "x", "X",
// "0x", "0X" and at most eight significant digits, the 32-bit pattern read as signed).
// Empty when anything else is there or a decimal value lies outside the 32-bit range.
std::optional<std::int32_t> parseInt32(std::string_view text);

// As parseInt32; throws EConvertError "'<text>' is not a valid integer value" when it fails.
std::int32_t StrToInt(const std::string& text);

} // namespace tavrine
