#include "core/report/JsonText.h"

#include <cmath>
#include <cstdio>

namespace tavrine {
namespace {

// A decimal travels as a binary value, a kind the command's objects have no other use for,
// holding its text: nlohmann's own form of a double is the shortest that reads back ("2.5",
// "3.4e-05", now and then 17 digits), not the fixed places the output has always had.
bool isDecimal(const Json& value) {
    return value.is_binary();
}

void write(const Json& value, std::string& out) {
    if (isDecimal(value)) {
        out.append(value.get_binary().begin(), value.get_binary().end());
    } else if (value.is_object()) {
        out += '{';
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (member != value.begin()) out += ',';
            write(Json(member.key()), out);
            out += ':';
            write(member.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (auto element = value.begin(); element != value.end(); ++element) {
            if (element != value.begin()) out += ',';
            write(*element, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace

const Json& memberOrNull(const Json& object, const char* name) {
    static const Json none;
    if (!object.is_object()) return none;
    const auto found = object.find(name);
    return found == object.end() ? none : *found;
}

Json jsonTime(DateTime t) {
    const LocalTime lt = decodeDateTime(t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", lt.year, lt.month,
                  lt.day, lt.hour, lt.minute, lt.second, lt.nanosecond / 1000000);
    return text;
}

Json jsonDecimal(std::optional<double> value, int places) {
    if (!value || !std::isfinite(*value)) return nullptr;
    const int length = std::snprintf(nullptr, 0, "%.*f", places, *value);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", places, *value);
    text.pop_back();
    return Json::binary(Json::binary_t::container_type(text.begin(), text.end()));
}

std::string jsonLine(const Json& value) {
    std::string out;
    write(value, out);
    return out;
}

} // namespace tavrine
