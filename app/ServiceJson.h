// Members of the service's JSON objects as the window reads them: a member missing or of
// another type reads as empty, so that an odd answer shows as such instead of throwing.
#pragma once

#include "cli/JsonText.h"

#include <string>

namespace tavrine {

inline std::string textMember(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

inline int countMember(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_number_integer() ? found->get<int>() : 0;
}

} // namespace tavrine
