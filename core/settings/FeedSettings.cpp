/*
 * Reads from the settings file where samples go and how often, and reports bad values in words.
 * readFeedSettings starts from the result of readFeedTargets and adds the interval. Both keep just
 * the first problem found, so a caller must look at `problem` before it uses the values.
 */
#include "core/settings/FeedSettings.h"

#include "core/settings/SettingsKeys.h"
#include "core/system/NtpSharedMemory.h"

#include <charconv>

namespace tavrine {
namespace {

// The whole text must be one number. from_chars stops at the first character it cannot use, so
// stop != end refuses "12x" and, in base 8, "0680". It accepts a minus sign, hence the test for
// negative values; overflow shows in ec.
std::optional<int> parseInBase(const std::string& text, int base, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc{} || stop != end || value < 0 || value > max)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> parseNtpShmUnit(const std::string& text) {
    return parseInBase(text, 10, NtpShmMaxUnit);
}

std::optional<int> parseNtpShmMode(const std::string& text) {
    return parseInBase(text, 8, 0777);
}

LoadedFeedTargets readFeedTargets(const TIniFile& file) {
    LoadedFeedTargets loaded;
    FeedTargets& targets = loaded.targets;
    targets.chronySocket = file.ReadString(ChronySection, KeyChronySocket, "");
    if (const std::string unit = file.ReadString(NtpSection, KeyNtpShmUnit, ""); !unit.empty()) {
        // A bad unit leaves ntpShmUnit without a value, so the caller learns of it from `problem`.
        targets.ntpShmUnit = parseNtpShmUnit(unit);
        if (!targets.ntpShmUnit)
            loaded.problem = "[Ntp] ShmUnit '" + unit + "' is not a unit from 0 to " +
                             std::to_string(NtpShmMaxUnit);
    }
    // The mode is checked even when no unit is set; a message about the unit takes precedence.
    if (const std::string mode = file.ReadString(NtpSection, KeyNtpShmMode, ""); !mode.empty()) {
        targets.ntpShmMode = parseNtpShmMode(mode);
        if (!targets.ntpShmMode && loaded.problem.empty())
            loaded.problem = "[Ntp] ShmMode '" + mode + "' is not octal permissions such as 0600";
    }
    return loaded;
}

LoadedFeedSettings readFeedSettings(const TIniFile& file) {
    const LoadedFeedTargets named = readFeedTargets(file);
    LoadedFeedSettings loaded;
    loaded.settings.targets = named.targets;
    loaded.problem = named.problem;
    const FeedTargets& targets = loaded.settings.targets;
    // chrony's interval holds whenever chrony is fed; the shared memory's alone otherwise.
    const bool ntpOnly = targets.chronySocket.empty() && targets.ntpShmUnit;
    const int seconds = ntpOnly ? file.ReadInteger(NtpSection, KeyNtpInterval,
                                                   FeedSettings::DefaultFeedIntervalSeconds)
                                : file.ReadInteger(ChronySection, KeyChronyInterval,
                                                   FeedSettings::DefaultFeedIntervalSeconds);
    loaded.settings.interval = std::chrono::seconds(seconds);
    // The range matters only when something is fed. A value outside it, such as 86401, is still
    // stored in the settings.
    if (!targets.empty() && (seconds < 1 || seconds > 86400) && loaded.problem.empty())
        loaded.problem =
            std::string(ntpOnly ? "[Ntp]" : "[Chrony]") + " Interval must be 1 to 86400 seconds";
    return loaded;
}

} // namespace tavrine
