// A strict reader of one flat JSON object (string, number, true, false and null members), to
// check the command's --json output from the outside.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tavrine::test {

struct JsonValue {
    enum Kind { String, Number, Bool, Null } kind = Null;
    std::string text; // String: the decoded UTF-8 text
    double number = 0;
    bool boolean = false;
};

// The members of the object that is the whole of `text` (blanks around it allowed); nothing
// when it is not such an object, for example a raw control character in a string or invalid
// UTF-8.
std::optional<std::map<std::string, JsonValue>> parseFlatJsonObject(const std::string& text);

} // namespace tavrine::test
