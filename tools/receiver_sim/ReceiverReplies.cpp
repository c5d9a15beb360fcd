// The texts the simulated receiver sends.
#include "tools/receiver_sim/ReceiverReplies.h"

#include "core/system/TimeZones.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace tavrine::sim {

std::string withCheckCharacters(const std::string& text) {
    unsigned sum = 0;
    // Read as unsigned, bytes above 0x7F add 128 to 255 instead of a negative amount.
    for (unsigned char c : text)
        sum += c;
    char check[3];
    // The modulo keeps the sum to two digits, which fit the buffer with its terminator: "JJY
    // adjusted" adds up to 1121, leaving 97, or 61 in hex.
    std::snprintf(check, sizeof check, "%02X", sum % 256u);
    return text + check;
}

std::tm wallTimeOf(std::int64_t secondsSinceEpoch, const std::string& zone,
                   std::optional<int> utcOffsetSeconds) {
    std::tm local{};
    // A zone name wins over a fixed offset when both are given.
    if (!zone.empty()) {
        // The core's zone library: safe on the simulator's thread, unlike a switch of TZ.
        const LocalTime wall = zoneWallTime(SysTime{std::chrono::seconds{secondsSinceEpoch}}, zone);
        // The year counts from 1900 and the month from 0, so May 2003 is stored as 103 and 4. The
        // day of the year and the daylight flag stay zero here; the text functions below don't
        // read them.
        local.tm_year = wall.year - 1900;
        local.tm_mon = wall.month - 1;
        local.tm_mday = wall.day;
        local.tm_wday = wall.dayOfWeek;
        local.tm_hour = wall.hour;
        local.tm_min = wall.minute;
        local.tm_sec = wall.second;
    } else if (utcOffsetSeconds) {
        // Shifting the count first lets the UTC breakdown yield the zone's wall time: second 0
        // with 32400 reads 09:00:00.
        const auto t = static_cast<std::time_t>(secondsSinceEpoch + *utcOffsetSeconds);
        gmtime_r(&t, &local);
    } else {
        const auto t = static_cast<std::time_t>(secondsSinceEpoch);
        localtime_r(&t, &local);
    }
    return local;
}

std::string receiverDateText(const std::tm& local) {
    static constexpr std::array<const char*, 7> weekdays = {"SUN", "MON", "TUE", "WED",
                                                            "THU", "FRI", "SAT"};
    char text[32];
    // The cast and modulo keep the index within the table even for a weekday out of range.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %s", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, weekdays[static_cast<unsigned>(local.tm_wday) % 7]);
    return text;
}

std::string receiverTimeText(const std::tm& local) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string garbageText(std::mt19937& random) {
    static constexpr char pool[] = "#@!x?%&*~^=+qZ";
    std::uniform_int_distribution<std::size_t> length(5, 8);
    // The array's size includes the terminating NUL, so the last usable index is the size minus 2.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof pool - 2);
    std::string text(length(random), ' ');
    for (char& c : text)
        c = pool[pick(random)];
    return text;
}

std::string withNulInMiddle(const std::string& line) {
    std::string result = line;
    // For "12:34:56" the NUL goes in at index 4, between "12:3" and "4:56".
    result.insert(result.size() / 2, 1, '\0');
    return result;
}

std::string cutLine(const std::string& line) {
    return line.substr(0, line.size() / 2);
}

std::string garbledLine(const std::string& line, std::mt19937& random) {
    // Without this, the highest position, size minus 1, would wrap around for an empty line.
    if (line.empty()) return "?";
    std::string result = line;
    std::uniform_int_distribution<std::size_t> count(1, 3);
    std::uniform_int_distribution<std::size_t> position(0, line.size() - 1);
    std::uniform_int_distribution<int> printable(0x21, 0x7e);
    // Positions may repeat, so three rounds can touch fewer than three bytes.
    for (std::size_t n = count(random); n > 0; --n) {
        char& c = result[position(random)];
        const char old = c;
        // Draws again until the byte differs from the one it replaces, so no round leaves its byte
        // as it was.
        while (c == old)
            c = static_cast<char>(printable(random));
    }
    return result;
}

} // namespace tavrine::sim
