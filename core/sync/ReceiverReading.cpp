/*
 * Turns the receiver's raw reply lines into values, in two separate paths. Status lines lose their
 * check characters where these can be told apart, then are split into lower-case words that are
 * searched for "adjusted" and for negations near it. Date and time replies are first checked for
 * form alone, giving an empty result on a mismatch. Calendar and clock ranges are tested later,
 * when the parsed parts are joined into a wall time, and there a bad value throws. Nothing here
 * keeps state between calls.
 */
#include "core/sync/ReceiverReading.h"

#include "core/rtl/DateTimeText.h"

#include <array>
#include <cstdio>
#include <vector>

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
    // There is no bounds check: callers must have made sure that the text reaches `at + count`.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The words of a text in lower case: runs of letters, and runs of digits apart from them.
std::vector<std::string> lowerCaseWords(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < text.size();) {
        // The kind of the first character fixes the kind of the whole run, so "adjusted0" gives
        // "adjusted" and "0", and "isn't" gives "isn" and "t".
        const bool letters = isLetter(text[i]);
        if (!letters && !isDigit(text[i])) {
            ++i;
            continue;
        }
        std::string word;
        for (; i < text.size() && (letters ? isLetter(text[i]) : isDigit(text[i])); ++i)
            word += static_cast<char>(text[i] | (letters ? 0x20 : 0));
        words.push_back(std::move(word));
    }
    return words;
}

// Index of the first "adjusted" only; saysAdjusted judges the words around that one.
std::optional<std::size_t> adjustedWordAt(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == "adjusted") return i;
    return std::nullopt;
}

// Words that say "not": in English and as Japanese devices write it ("NG", no good), and the
// halves of "isn't", "un-adjusted" and the like.
bool negates(const std::string& word) {
    static const std::array<const char*, 15> negations = {"not",  "no",    "non", "un",    "never",
                                                          "ng",   "false", "off", "isn",   "wasn",
                                                          "hasn", "aren",  "don", "doesn", "none"};
    for (const char* negation : negations)
        if (word == negation) return true;
    return false;
}

// The index is the weekday number stored in ReceiverDate, so the order must stay Sunday first to
// match dayOfWeek.
constexpr std::array<const char*, 7> Weekdays = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

std::string statusWithoutCheckCharacters(const std::string& line) {
    const auto isCheckCharacter = [](char c) {
        return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    const std::size_t size = line.size();
    if (size < 2 || !isCheckCharacter(line[size - 1]) || !isCheckCharacter(line[size - 2]))
        return line;
    const std::string text = line.substr(0, size - 2);
    // "adjusted" itself ends in two hex digits, "ed"; cutting them leaves "adjust", so the line is
    // returned whole.
    if (!adjustedWordAt(lowerCaseWords(text))) return line;
    // The byte sum of the text is plainly its check; otherwise the last two digits of a longer
    // number ("2007") are the number's.
    unsigned sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    char check[3];
    std::snprintf(check, sizeof check, "%02X", sum % 256u);
    // Clearing bit 0x20 on both sides lets the check be sent in either letter case. For "adjusted
    // 2007" the text "adjusted 20" sums to 982, check "D6", which is not "07"; as the text also
    // ends in a digit, the line is kept.
    const bool sumMatches = (line[size - 2] & ~0x20) == (check[0] & ~0x20) &&
                            (line[size - 1] & ~0x20) == (check[1] & ~0x20);
    return sumMatches || !isDigit(text.back()) ? text : line;
}

bool hasWordAdjusted(const std::string& status) {
    return adjustedWordAt(lowerCaseWords(status)).has_value();
}

bool saysAdjusted(const std::string& status) {
    const std::vector<std::string> words = lowerCaseWords(status);
    const std::optional<std::size_t> at = adjustedWordAt(words);
    if (!at) return false;
    // A negation counts at any distance before the word, but after it only in the very next word.
    for (std::size_t i = 0; i < *at; ++i)
        if (negates(words[i])) return false;
    if (*at + 1 < words.size() && (negates(words[*at + 1]) || words[*at + 1] == "0")) return false;
    return true;
}

bool isPrintableLine(const std::string& line) {
    // Bytes above 0x7f are refused whether char is signed (they are negative) or unsigned (they
    // exceed 0x7e).
    for (char c : line)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::optional<ReceiverDate> parseReceiverDate(const std::string& reply) {
    // The length is tested first, which keeps the fixed indexes here and the digit reads below
    // inside the reply.
    if (reply.size() < 10 || reply[4] != '/' || reply[7] != '/' || !isPrintableLine(reply))
        return std::nullopt;
    ReceiverDate date{digits(reply, 0, 4), digits(reply, 5, 2), digits(reply, 8, 2), {}};
    // Only non-digits are refused here; "2024/13/01" passes and is left to receiverWallTime.
    if (date.year < 0 || date.month < 0 || date.day < 0) return std::nullopt;
    std::size_t at = 10;
    while (at < reply.size() && reply[at] == ' ')
        ++at;
    // Three characters count as a weekday only if no letter follows, so "SUNNY" gives none. This
    // also keeps the reads in the loop below within the reply.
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
    // As with the date, "24:00:00" still parses; its range is tested in receiverWallTime.
    if (time.hour < 0 || time.minute < 0 || time.second < 0) return std::nullopt;
    return time;
}

LocalTime receiverWallTime(const ReceiverDate& date, const ReceiverTime& time) {
    // Only upper limits are tested for the time, since the parser lets no negative part through. A
    // second of 60 is refused too.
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
    if (!date.weekday) return true;
    // An impossible date agrees with no weekday, and is caught before it reaches encodeDateTime.
    if (!isValidDate(date.year, date.month, date.day)) return false;
    return decodeDateTime(encodeDateTime(date.year, date.month, date.day, 0, 0, 0)).dayOfWeek ==
           *date.weekday;
}

} // namespace tavrine
