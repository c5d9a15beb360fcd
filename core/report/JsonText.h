// What the command's JSON objects share: nlohmann-json values, members in the order they are
// set, written on one line with decimals to fixed places.
#pragma once

#include "core/rtl/DateTime.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <type_traits>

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

// A member of `object` read as T (std::string, bool or an integer type); `fallback` when it is
// missing or of another type, so that an odd object from outside never throws.
template <class T> T memberOr(const Json& object, const char* name, T fallback) {
    if (!object.is_object()) return fallback;
    const auto found = object.find(name);
    if (found == object.end()) return fallback;
    if constexpr (std::is_same_v<T, std::string>) {
        return found->is_string() ? found->template get<std::string>() : fallback;
    } else if constexpr (std::is_same_v<T, bool>) {
        return found->is_boolean() ? found->template get<bool>() : fallback;
    } else {
        return found->is_number_integer() ? found->template get<T>() : fallback;
    }
}

// A member of `object`, or null when it has none (or is no object).
const Json& memberOrNull(const Json& object, const char* name);

// `value` on one line, without a line end: texts escaped, invalid UTF-8 in them replaced by
// U+FFFD (the maximal part of a sequence that could have been valid counting as one).
std::string jsonLine(const Json& value);

} // namespace tavrine
