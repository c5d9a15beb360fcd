/*
 * Turns integers and booleans into the text that TIniFile's write methods store.
 */
#include "core/settings/IniValueForms.h"

namespace tavrine {
std::string iniIntegerText(int value) {
    return std::to_string(value);
}

std::string iniBoolText(bool value) {
    return value ? "1" : "0";
}

} // namespace tavrine
