/*
 * Turns the text of the receiver's replies into date and time parts and judges whether they hold
 * together. The parsers check form only (length, separators, digits, printable bytes) and return
 * an empty result on a mismatch. Ranges are checked later, when receiverWallTime joins both parts
 * or weekdayAgrees compares the weekday, so a parsed value may still be month 13 or hour 24.
 * Nothing is remembered between calls.
 */
#include "core/sync/ReceiverReading.h"

#include "core/rtl/DateTimeText.h"

#include <array>
#include <cstdio>

namespace tavrine {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads `count` digits at `at`; -1 when any is not a digit.
int digits(const std::string& text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        // The index is not checked here: callers must test the length of the text first.
        if (!isDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The index is the weekday number that weekdayAgrees compares with dayOfWeek, so the order must
// stay Sunday first.
constexpr std::array<const char*, 7> Weekdays = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

bool hasWordAdjusted(const std::string& line) {
    static const std::string word = "adjusted";
    // A rejected hit does not end the search: in "unadjusted adjusted4F" the hit at 2 fails on the
    // "n" before it, and the one at 11 passes.
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool startsWord = at == 0 || !isLetter(line[at - 1]);
        const bool endsWord = end == line.size() || !(line[end] >= 'a' && line[end] <= 'z');
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool isPrintableLine(const std::string& line) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    for (char c : line)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::optional<ReceiverDate> parseReceiverDate(const std::string& reply) {
    if (reply.size() < 10 || reply[4] != '/' || reply[7] != '/' || !isPrintableLine(reply))
        return std::nullopt;
    ReceiverDate date{digits(reply, 0, 4), digits(reply, 5, 2), digits(reply, 8, 2), {}};
    if (date.year < 0 || date.month < 0 || date.day < 0) return std::nullopt;
    std::size_t at = 10;
    while (at < reply.size() && reply[at] == ' ')
        ++at;
    // Also keeps reply[at + k] below in range, as it is false when fewer than three characters
    // remain. "2024/05/01 wed" gives 3, while "WEDS" leaves the weekday empty.
    const bool wordEnds =
        at + 3 == reply.size() || (at + 3 < reply.size() && !isLetter(reply[at + 3]));
    for (std::size_t i = 0; i < Weekdays.size() && wordEnds; ++i) {
        bool same = true;
        for (std::size_t k = 0; k < 3; ++k)
            same = same && (reply[at + k] & ~0x20) == Weekdays[i][k];
        if (same) date.weekday = static_cast<int>(i);
    }
    return date;
}

std::optional<ReceiverTime> parseReceiverTime(const std::string& reply) {
    if (reply.size() < 8 || reply[2] != ':' || reply[5] != ':' || !isPrintableLine(reply))
        return std::nullopt;
    ReceiverTime time{digits(reply, 0, 2), digits(reply, 3, 2), digits(reply, 6, 2)};
    if (time.hour < 0 || time.minute < 0 || time.second < 0) return std::nullopt;
    return time;
}

LocalTime receiverWallTime(const ReceiverDate& date, const ReceiverTime& time) {
    if (!isValidDate(date.year, date.month, date.day) || time.hour > 23 || time.minute > 59 ||
        time.second > 59) {
        char year[8];
        std::snprintf(year, sizeof year, "%04d", date.year);
        throw EConvertError("'" + std::string(year) + "/" + twoDigits(date.month) + "/" +
                            twoDigits(date.day) + " " + twoDigits(time.hour) + ":" +
                            twoDigits(time.minute) + ":" + twoDigits(time.second) +
                            "' is not a valid date and time");
    }
    return decodeDateTime(
        encodeDateTime(date.year, date.month, date.day, time.hour, time.minute, time.second));
}

std::string timeText(const ReceiverTime& t) {
    return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

bool weekdayAgrees(const ReceiverDate& date) {
    // With no weekday told, even an impossible date such as 2024/02/30 passes here;
    // receiverWallTime is what rejects it.
    if (!date.weekday) return true;
    if (!isValidDate(date.year, date.month, date.day)) return false;
    return decodeDateTime(encodeDateTime(date.year, date.month, date.day, 0, 0, 0)).dayOfWeek ==
           *date.weekday;
}

} // namespace tavrine
