// Maps the user's locale information (GetLocaleInfoEx pictures) to the regional forms.
#pragma once

#include "core/rtl/RegionalSettings.h"

#include <string>

namespace tavrine {

// The locale information of one user, as UTF-8 texts.
struct LocaleInfoForms {
    std::string shortDate;  // LOCALE_SSHORTDATE, such as "yyyy/MM/dd" or "dd.MM.yyyy"
    std::string timeFormat; // LOCALE_STIMEFORMAT, such as "H:mm:ss" or "h:mm:ss tt"
    std::string amText;     // LOCALE_S1159
    std::string pmText;     // LOCALE_S2359
    std::string decimal;    // LOCALE_SDECIMAL
};

// Each part (date, time, decimal separator) whose picture cannot be expressed in
// RegionalSettings keeps the Japanese form of RegionalSettings::japanese().
RegionalSettings regionalSettingsFromLocaleInfo(const LocaleInfoForms& forms);

} // namespace tavrine
