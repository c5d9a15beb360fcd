// Maps the C library's locale descriptions (nl_langinfo texts) to the user's regional forms.
#pragma once

#include "core/rtl/RegionalSettings.h"

#include <string>

namespace tavrine {

// The nl_langinfo texts of one locale. An empty format means the category is the C/POSIX
// locale (or could not be loaded) and keeps the Japanese form.
struct LanginfoForms {
    std::string dateFormat;     // D_FMT, such as "%d.%m.%Y"
    std::string timeFormat;     // T_FMT, such as "%H:%M:%S" or "%r"
    std::string timeFormatAmPm; // T_FMT_AMPM, what "%r" stands for
    std::string amText;         // AM_STR
    std::string pmText;         // PM_STR
    bool timeTextsUtf8 = true;  // AM_STR and PM_STR are UTF-8 (else only ASCII ones are used)
    std::string radix;          // RADIXCHAR
};

// Each part (date, time, decimal separator) whose form cannot be expressed in
// RegionalSettings keeps the Japanese form of RegionalSettings::japanese().
RegionalSettings regionalSettingsFromLanginfo(const LanginfoForms& forms);

} // namespace tavrine
