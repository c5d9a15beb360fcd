// The user's regional forms on Windows, from GetLocaleInfoEx for the user's default locale.
#include "platform/windows/RegionalSettingsWindows.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace tavrine {
namespace {

// One piece of a picture: a run of one format letter ("yyyy" is 'y' four times) or literal text.
struct Piece {
    char letter = 0; // 0 for literal text
    int count = 0;
    std::string literal;
};

// Splits a picture; text in single quotes is literal ('' stands for a quote).
std::vector<Piece> splitPicture(const std::string& picture, const std::string& letters) {
    std::vector<Piece> pieces;
    auto addLiteral = [&pieces](char c) {
        if (pieces.empty() || pieces.back().letter != 0) pieces.push_back({});
        pieces.back().literal += c;
    };
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        if (c == '\'') {
            for (++i; i < picture.size(); ++i) {
                if (picture[i] != '\'') {
                    addLiteral(picture[i]);
                } else if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                    addLiteral('\'');
                    ++i;
                } else {
                    break;
                }
            }
        } else if (letters.find(c) != std::string::npos) {
            if (!pieces.empty() && pieces.back().letter == c)
                ++pieces.back().count;
            else
                pieces.push_back({c, 1, {}});
        } else {
            addLiteral(c);
        }
    }
    return pieces;
}

// A separator the forms can hold: one printable ASCII character that is not a digit.
std::optional<char> singleSeparator(const std::string& text) {
    if (text.size() != 1) return std::nullopt;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 0x20 || c > 0x7E || (c >= '0' && c <= '9')) return std::nullopt;
    return text[0];
}

bool mapDate(const std::string& picture, RegionalSettings& out) {
    // Any letter of a date picture counts, so that an era or a month name is seen and refused.
    std::vector<Piece> pieces = splitPicture(picture, "dMyg");
    std::string order;
    std::vector<std::string> between;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.letter == 0) {
            if (!order.empty() && order.size() < 3) between.push_back(p.literal);
            continue;
        }
        // Numbers only: "ddd" is a day name, "MMM" a month name, "g" an era.
        if (p.letter == 'g' || (p.letter != 'y' && p.count > 2) ||
            order.find(p.letter) != std::string::npos)
            return false;
        order += p.letter;
    }
    if (order.size() != 3 || between.size() < 2 || between[0] != between[1]) return false;
    const std::optional<char> separator = singleSeparator(between[0]);
    if (!separator) return false;
    if (order == "yMd")
        out.dateOrder = DateOrder::YearMonthDay;
    else if (order == "Mdy")
        out.dateOrder = DateOrder::MonthDayYear;
    else if (order == "dMy")
        out.dateOrder = DateOrder::DayMonthYear;
    else
        return false;
    out.dateSeparator = *separator;
    return true;
}

bool mapTime(const LocaleInfoForms& forms, RegionalSettings& out) {
    std::vector<Piece> pieces = splitPicture(forms.timeFormat, "hHmst");
    RegionalSettings mapped = out;
    int hourAt = -1;
    int minuteAt = -1;
    int amPmAt = -1;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        const Piece& p = pieces[static_cast<std::size_t>(i)];
        if (p.letter == 'h' || p.letter == 'H') {
            if (hourAt >= 0) return false;
            hourAt = i;
            mapped.twelveHourClock = p.letter == 'h';
            mapped.hourLeadingZero = p.count >= 2;
        } else if (p.letter == 'm' && minuteAt < 0) {
            minuteAt = i;
        } else if (p.letter == 't') {
            amPmAt = i;
        }
    }
    // The separator is what stands between the hours and the minutes.
    if (hourAt < 0 || minuteAt != hourAt + 2) return false;
    const std::optional<char> separator =
        singleSeparator(pieces[static_cast<std::size_t>(hourAt + 1)].literal);
    if (!separator) return false;
    mapped.timeSeparator = *separator;
    mapped.amPmBeforeTime = amPmAt >= 0 && amPmAt < hourAt;
    if (mapped.twelveHourClock) {
        mapped.amText = forms.amText;
        mapped.pmText = forms.pmText;
    }
    out = mapped;
    return true;
}

std::string localeText(LCTYPE type) {
    wchar_t buffer[128];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
    if (n <= 1) return {};
    return win::narrow(buffer, static_cast<std::size_t>(n - 1)); // less the terminating zero
}

} // namespace

RegionalSettings regionalSettingsFromLocaleInfo(const LocaleInfoForms& forms) {
    RegionalSettings settings = RegionalSettings::japanese();
    RegionalSettings date = settings;
    if (mapDate(forms.shortDate, date)) {
        settings.dateOrder = date.dateOrder;
        settings.dateSeparator = date.dateSeparator;
    }
    mapTime(forms, settings);
    if (const std::optional<char> decimal = singleSeparator(forms.decimal)) {
        settings.decimalSeparator = *decimal;
    }
    return settings;
}

RegionalSettings readPlatformRegionalSettings() {
    LocaleInfoForms forms;
    forms.shortDate = localeText(LOCALE_SSHORTDATE);
    forms.timeFormat = localeText(LOCALE_STIMEFORMAT);
    forms.amText = localeText(LOCALE_S1159);
    forms.pmText = localeText(LOCALE_S2359);
    forms.decimal = localeText(LOCALE_SDECIMAL);
    return regionalSettingsFromLocaleInfo(forms);
}

} // namespace tavrine
