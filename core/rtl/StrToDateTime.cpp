// StrToDateTime: reads a date in the user's order and separator, then an optional time.
#include "core/rtl/DateTimeText.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace tavrine {
namespace {

// Reads tokens from a text. Blanks (spaces) may stand before every number, separator and
// AM/PM text, as the run-time library allows.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }

    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }

    // Any run of decimal digits; leading zeros allowed. Huge numbers saturate, so they are
    // rejected later as out of range instead of overflowing.
    bool number(int& value, int& digits) {
        skipBlanks();
        const std::size_t start = pos_;
        long long n = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            n = n * 10 + (text_[pos_] - '0');
            if (n > 1'000'000) n = 1'000'000;
            ++pos_;
        }
        if (pos_ == start) return false;
        value = static_cast<int>(n);
        digits = static_cast<int>(pos_ - start);
        return true;
    }

    bool number(int& value) {
        int digits = 0;
        return number(value, digits);
    }

    bool character(char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // A symbol such as an AM/PM text, ASCII letters compared without regard to case.
    bool symbol(std::string_view s) {
        if (s.empty()) return false;
        skipBlanks();
        if (text_.size() - pos_ < s.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (lowerAscii(text_[pos_ + i]) != lowerAscii(s[i])) return false;
        }
        pos_ += s.size();
        return true;
    }

private:
    static char lowerAscii(char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

struct Date {
    int year;
    int month;
    int day;
};

struct TimeOfDay {
    int hour;
    int minute;
    int second;
};

int currentYear() {
    using namespace std::chrono;
    const year_month_day today{floor<days>(system_clock::now())};
    return static_cast<int>(today.year());
}

// A year written with one or two digits lies in the hundred years that begin fifty years
// before the current year (in 2025: 1975 to 2074), as the run-time library's window does.
int expandShortYear(int year) {
    const int windowStart = currentYear() - 50;
    int full = windowStart / 100 * 100 + year;
    if (full < windowStart) full += 100;
    return full;
}

std::optional<Date> scanDate(Scanner& scanner, const RegionalSettings& rs) {
    int n1 = 0, n2 = 0, n3 = 0, digits1 = 0, digits3 = 0;
    if (!scanner.number(n1, digits1) || !scanner.character(rs.dateSeparator) ||
        !scanner.number(n2) || !scanner.character(rs.dateSeparator) || !scanner.number(n3, digits3))
        return std::nullopt;

    Date date{};
    int yearDigits = 0;
    switch (rs.dateOrder) {
    case DateOrder::YearMonthDay:
        date = {n1, n2, n3};
        yearDigits = digits1;
        break;
    case DateOrder::MonthDayYear:
        date = {n3, n1, n2};
        yearDigits = digits3;
        break;
    case DateOrder::DayMonthYear:
        date = {n3, n2, n1};
        yearDigits = digits3;
        break;
    }
    if (yearDigits <= 2) date.year = expandShortYear(date.year);

    // Forms such as "2003. 05. 01." end with the separator.
    scanner.character(rs.dateSeparator);
    scanner.skipBlanks();
    if (!isValidDate(date.year, date.month, date.day)) return std::nullopt;
    return date;
}

// "h:m" or "h:m:s", with the user's or the English AM/PM text before or after it.
std::optional<TimeOfDay> scanTime(Scanner& scanner, const RegionalSettings& rs) {
    int baseHour = -1;
    auto scanAmPm = [&] {
        if (scanner.symbol(rs.amText) || scanner.symbol("AM"))
            baseHour = 0;
        else if (scanner.symbol(rs.pmText) || scanner.symbol("PM"))
            baseHour = 12;
    };

    scanAmPm();
    TimeOfDay time{0, 0, 0};
    if (!scanner.number(time.hour) || !scanner.character(rs.timeSeparator) ||
        !scanner.number(time.minute))
        return std::nullopt;
    if (scanner.character(rs.timeSeparator) && !scanner.number(time.second)) return std::nullopt;
    if (baseHour < 0) scanAmPm();

    if (baseHour >= 0) {
        if (time.hour == 0 || time.hour > 12) return std::nullopt;
        time.hour = time.hour % 12 + baseHour;
    }
    scanner.skipBlanks();
    if (time.hour >= 24 || time.minute >= 60 || time.second >= 60) return std::nullopt;
    return time;
}

std::optional<DateTime> convert(std::string_view text, const RegionalSettings& rs) {
    Scanner scanner(text);
    if (const auto date = scanDate(scanner, rs)) {
        std::optional<TimeOfDay> time = TimeOfDay{0, 0, 0};
        if (!scanner.atEnd()) time = scanTime(scanner, rs); // what follows a time is ignored
        if (time)
            return encodeDateTime(date->year, date->month, date->day, time->hour, time->minute,
                                  time->second);
    }

    // Not a date (or a date followed by something that is no time): only a time will do.
    Scanner timeOnly(text);
    const auto time = scanTime(timeOnly, rs);
    if (!time || !timeOnly.atEnd()) return std::nullopt;
    return encodeDateTime(1899, 12, 30, time->hour, time->minute, time->second);
}

} // namespace

DateTime StrToDateTime(const std::string& text, const RegionalSettings& rs) {
    if (const auto value = convert(text, rs)) return *value;
    throw EConvertError("'" + text + "' is not a valid date and time");
}

} // namespace tavrine
