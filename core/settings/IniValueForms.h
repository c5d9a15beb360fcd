// How the settings file writes its integer and boolean values (rtl/IntegerText.h reads them).
#pragma once

#include <string>

namespace tavrine {

// Integers are written as decimal text, booleans as "1" and "0".
std::string iniIntegerText(int value);
std::string iniBoolText(bool value);

} // namespace tavrine
