// The user's regional forms on POSIX: LC_TIME and LC_NUMERIC of the environment, read through
// a private locale object so that the process's global locale stays untouched.
#include "platform/posix/RegionalSettingsPosix.h"

#include <algorithm>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrine {
namespace {

// One piece of a strftime format: a conversion ("%-I" gives letter 'I', flag '-') or literal text.
struct FormatPiece {
    // Tells which other members count: letter and flag for a conversion, literal for text.
    bool conversion = false;
    char letter = 0;
    // 0 when the conversion carries no flag.
    char flag = 0;
    std::string literal;
};

// Splits a format, expanding the conversions that stand for others (%D, %F, %T, %R, %r).
bool splitFormat(std::string_view format, std::string_view amPmFormat, int depth,
                 std::vector<FormatPiece>& pieces) {
    // The locale's own AM/PM format may contain %r again, which would expand without end. Nesting
    // deeper than 3 fails the whole format.
    if (depth > 3) return false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            // A run of plain characters gathers in one piece, also across the edge of an
            // expansion, because the recursion appends to the same vector. Two literal pieces
            // therefore never stand side by side.
            if (pieces.empty() || pieces.back().conversion) pieces.push_back({});
            pieces.back().literal += format[i];
            continue;
        }
        if (++i >= format.size()) return false;
        char flag = 0;
        // Takes a single flag. The modifiers E and O are not flags: "%Ey" gives the letter 'E' and
        // then the literal "y", which mapDate refuses.
        if (format[i] == '-' || format[i] == '_' || format[i] == '0' || format[i] == '^' ||
            format[i] == '#') {
            flag = format[i];
            if (++i >= format.size()) return false;
        }
        const char letter = format[i];
        std::string_view expansion;
        switch (letter) {
        case 'D':
            expansion = "%m/%d/%y";
            break;
        case 'F':
            expansion = "%Y-%m-%d";
            break;
        case 'T':
            expansion = "%H:%M:%S";
            break;
        case 'R':
            expansion = "%H:%M";
            break;
        case 'r':
            // A locale without an AM/PM format gets the usual 12-hour form, so %r still yields an
            // hour and a minute.
            expansion = amPmFormat.empty() ? "%I:%M:%S %p" : amPmFormat;
            break;
        case '%':
            if (pieces.empty() || pieces.back().conversion) pieces.push_back({});
            pieces.back().literal += '%';
            continue;
        default:
            break;
        }
        if (!expansion.empty()) {
            // The nested pieces land in place: "%D" becomes the five pieces m, "/", d, "/", y. A
            // flag on the outer conversion is dropped.
            if (!splitFormat(expansion, amPmFormat, depth + 1, pieces)) return false;
            continue;
        }
        pieces.push_back({true, letter, flag, {}});
    }
    return true;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// A separator is one printable ASCII character that is neither a digit nor a letter; blanks
// around it are allowed, as forms such as "%Y. %m. %d." put one after it.
std::optional<char> separatorOf(std::string_view literal) {
    literal = trimBlanks(literal);
    if (literal.size() != 1) return std::nullopt;
    const char c = literal[0];
    const bool letterOrDigit =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Bytes of a multibyte character fail here whether char is signed or not: as signed they are
    // negative and below the blank, as unsigned they lie above '~'.
    if (c <= ' ' || c > '~' || letterOrDigit) return std::nullopt;
    return c;
}

// The literal text of pieces [first, last); empty when a conversion stands among them.
std::optional<std::string> literalIn(const std::vector<FormatPiece>& pieces, std::size_t first,
                                     std::size_t last) {
    std::string text;
    for (std::size_t i = first; i < last; ++i) {
        if (pieces[i].conversion) return std::nullopt;
        text += pieces[i].literal;
    }
    return text;
}

// Takes the indexes of two conversions and judges what stands strictly between them. In "%d.%m.%Y"
// the day is piece 0 and the month piece 2, so piece 1 gives '.'. Conversions that touch leave an
// empty text and so have no separator.
std::optional<char> separatorBetween(const std::vector<FormatPiece>& pieces, std::size_t left,
                                     std::size_t right) {
    const auto literal = literalIn(pieces, left + 1, right);
    return literal ? separatorOf(*literal) : std::nullopt;
}

// May already have set rs.dateOrder when a later check returns false, so the caller must pass a
// scratch object and drop it on failure.
bool mapDate(const std::string& format, RegionalSettings& rs) {
    std::vector<FormatPiece> pieces;
    if (!splitFormat(format, {}, 0, pieces)) return false;

    std::vector<std::size_t> fields; // piece index of year, month and day, in written order
    // One letter for each field, so that a repeated or missing field matches none of the three
    // orders below: "%d.%m.%d" gives "dmd" and is refused.
    std::string order;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const FormatPiece& p = pieces[i];
        if (!p.conversion) continue;
        switch (p.letter) {
        case 'Y':
        case 'y':
        case 'G':
        case 'g':
            order += 'y';
            break;
        case 'm':
            order += 'm';
            break;
        case 'd':
        case 'e':
            order += 'd';
            break;
        default:
            return false; // month names, weekdays, eras: not a numeric short date
        }
        fields.push_back(i);
    }
    if (fields.size() != 3) return false;
    if (order == "ymd")
        rs.dateOrder = DateOrder::YearMonthDay;
    else if (order == "mdy")
        rs.dateOrder = DateOrder::MonthDayYear;
    else if (order == "dmy")
        rs.dateOrder = DateOrder::DayMonthYear;
    else
        return false;

    // Only blanks before the date; after it, blanks or the separator once more ("2003. 05. 01.").
    if (!trimBlanks(*literalIn(pieces, 0, fields[0])).empty()) return false;
    const auto first = separatorBetween(pieces, fields[0], fields[1]);
    const auto second = separatorBetween(pieces, fields[1], fields[2]);
    // RegionalSettings has room for one date separator, so a mixed form such as "%d/%m-%Y" cannot
    // be expressed.
    if (!first || !second || *first != *second) return false;
    // Dereferencing is allowed because the loop above returned at the first conversion that is not
    // a date field, and all three fields lie before this point: only literals can follow.
    const std::string tail = *literalIn(pieces, fields[2] + 1, pieces.size());
    if (!trimBlanks(tail).empty() && separatorOf(tail) != first) return false;
    rs.dateSeparator = *first;
    return true;
}

bool isAscii(const std::string& s) {
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Finds the pieces of hour, minute, second and AM/PM mark by index, then compares the indexes to
// learn their order. With "%I:%M:%S %p" these are 0, 2, 4 and 6: a 12-hour clock with a leading
// zero, separator ':' and the mark after the time.
bool mapTime(const LanginfoForms& forms, RegionalSettings& rs) {
    std::vector<FormatPiece> pieces;
    if (!splitFormat(forms.timeFormat, forms.timeFormatAmPm, 0, pieces)) return false;

    std::optional<std::size_t> hour, minute, second, amPm;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const FormatPiece& p = pieces[i];
        if (!p.conversion) continue;
        switch (p.letter) {
        case 'H':
        case 'k':
        case 'I':
        case 'l':
            hour = i;
            break;
        case 'M':
            minute = i;
            break;
        case 'S':
            second = i;
            break;
        case 'p':
        case 'P':
            amPm = i;
            break;
        default:
            break; // a time zone or the like is not part of the time of day
        }
    }
    if (!hour || !minute || *minute < *hour) return false;
    const auto separator = separatorBetween(pieces, *hour, *minute);
    if (!separator) return false;
    // Compares optionals: separator holds a value here, so a missing separator before the seconds
    // counts as different and refuses the form. A format without seconds passes.
    if (second && (*second < *minute || separatorBetween(pieces, *minute, *second) != separator))
        return false;

    const FormatPiece& h = pieces[*hour];
    rs.timeSeparator = *separator;
    rs.twelveHourClock = h.letter == 'I' || h.letter == 'l';
    rs.hourLeadingZero = (h.letter == 'H' || h.letter == 'I') && h.flag != '-' && h.flag != '_';
    rs.amPmBeforeTime = amPm && *amPm < *hour;
    // Texts in another encoding would be garbled if taken as UTF-8, so rs keeps the ones it came
    // with. Pure ASCII reads the same in either case.
    if (forms.timeTextsUtf8 || (isAscii(forms.amText) && isAscii(forms.pmText))) {
        rs.amText = forms.amText;
        rs.pmText = forms.pmText;
    }
    return true;
}

// The locale name that decides one category, as POSIX orders the environment variables.
std::string localeNameFor(const char* categoryVariable) {
    for (const char* name : {"LC_ALL", categoryVariable, "LANG"}) {
        // A variable that is set but empty counts as unset, and the next one decides.
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

bool isCLocale(const std::string& name) {
    // The last test is for a prefix, so "C.UTF-8" counts as the C locale too.
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Compares the codeset without case, '-' and '_', and stops at a modifier: "de_DE.UTF-8@euro"
// gives "utf8". A name without a codeset counts as not UTF-8, which limits the AM/PM texts to
// ASCII ones.
bool namesUtf8(const std::string& name) {
    const auto dot = name.find('.');
    if (dot == std::string::npos) return false;
    std::string codeset;
    for (std::size_t i = dot + 1; i < name.size() && name[i] != '@'; ++i) {
        const char c = name[i];
        if (c == '-' || c == '_') continue;
        codeset += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return codeset == "utf8";
}

} // namespace

RegionalSettings regionalSettingsFromLanginfo(const LanginfoForms& forms) {
    RegionalSettings rs = RegionalSettings::japanese();
    // The mappers write to a candidate, and its values are copied only on success, so a
    // half-mapped format never mixes with the Japanese form.
    RegionalSettings candidate = rs;
    if (!forms.dateFormat.empty() && mapDate(forms.dateFormat, candidate)) {
        rs.dateOrder = candidate.dateOrder;
        rs.dateSeparator = candidate.dateSeparator;
    }
    candidate = RegionalSettings::japanese();
    if (!forms.timeFormat.empty() && mapTime(forms, candidate)) {
        rs.timeSeparator = candidate.timeSeparator;
        rs.twelveHourClock = candidate.twelveHourClock;
        rs.hourLeadingZero = candidate.hourLeadingZero;
        rs.amPmBeforeTime = candidate.amPmBeforeTime;
        rs.amText = candidate.amText;
        rs.pmText = candidate.pmText;
    }
    // The size is tested first because separatorOf trims blanks, and radix[0] must be the
    // separator itself. A multibyte radix character keeps the default.
    if (forms.radix.size() == 1 && separatorOf(forms.radix)) rs.decimalSeparator = forms.radix[0];
    return rs;
}

RegionalSettings readPlatformRegionalSettings() {
    LanginfoForms forms;

    const std::string timeName = localeNameFor("LC_TIME");
    // The C locale has formats as well, such as "%m/%d/%y", but they express no choice of the
    // user's. Leaving the texts empty keeps the Japanese form.
    if (!isCLocale(timeName)) {
        // The empty name makes newlocale take the category from the environment, by the same order
        // as localeNameFor. It returns 0 for a locale that is not installed, and the formats then
        // stay empty.
        if (locale_t time = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
            // The returned texts belong to the locale object; the strings copy them, which must
            // happen before freelocale.
            forms.dateFormat = nl_langinfo_l(D_FMT, time);
            forms.timeFormat = nl_langinfo_l(T_FMT, time);
            forms.timeFormatAmPm = nl_langinfo_l(T_FMT_AMPM, time);
            forms.amText = nl_langinfo_l(AM_STR, time);
            forms.pmText = nl_langinfo_l(PM_STR, time);
            forms.timeTextsUtf8 = namesUtf8(timeName);
            freelocale(time);
        }
    }

    const std::string numericName = localeNameFor("LC_NUMERIC");
    if (!isCLocale(numericName)) {
        if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
            forms.radix = nl_langinfo_l(RADIXCHAR, numeric);
            freelocale(numeric);
        }
    }
    return regionalSettingsFromLanginfo(forms);
}

} // namespace tavrine
