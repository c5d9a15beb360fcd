// What the command's JSON objects share: nlohmann-json values, members in the order they are
// set, written on one line with decimals to fixed places.
#pragma once

#include "core/rtl/DateTime.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tavrine {

using Json = nlohmann::ordered_json;

// A local time as "yyyy-mm-ddThh:mm:ss.mmm".
Json jsonTime(DateTime t);

// `value` with `places` decimals as printf writes it ("12.299674", "2.500000"), or null when
// there is none or it is not finite.
Json jsonDecimal(std::optional<double> value, int places);

template <class T> Json jsonOrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// `value` on one line, without a line end: texts escaped, invalid UTF-8 in them replaced by
// U+FFFD (the maximal part of a sequence that could have been valid counting as one).
std::string jsonLine(const Json& value);

} // namespace tavrine
