/*
 * Reads the administrator's settings file into one struct and judges it before use. A missing or
 * unreadable file ends the load early; otherwise all values are filled in first and the checks
 * then report the first problem they meet. interval() later chooses between the feed's spacing and
 * that of the set runs.
 */
#include "service/ServiceSettings.h"

#include "core/settings/ReceiverSettings.h"
#include "core/settings/SettingsKeys.h"
#include "core/settings/TIniFile.h"
#include "core/system/TimeZones.h"

#include <filesystem>

namespace tavrine {

std::chrono::seconds ServiceSettings::interval() const {
    // The feed's interval is already in seconds; the minutes below convert without loss, so 10
    // becomes 600 s.
    if (feeds()) return feed.interval;
    return std::chrono::minutes(intervalMinutes);
}

LoadedServiceSettings loadServiceSettings(const std::string& file) {
    LoadedServiceSettings loaded;
    std::error_code ec;
    // With `ec` given, a failing check throws nothing and reads as a missing file.
    if (!std::filesystem::is_regular_file(file, ec)) {
        loaded.problem = file + ": no such settings file";
        return loaded;
    }
    // Every key below comes from this one reading.
    const TIniFile ini(file);
    if (std::string problem = ini.readProblem(); !problem.empty()) {
        loaded.problem = problem;
        return loaded;
    }
    ServiceSettings& s = loaded.settings;
    s.port = ini.ReadString(SettingsSection, KeyCom, DefaultCom);
    s.intervalMinutes = ini.ReadInteger(SettingsSection, KeyInterval, DefaultInterval);
    s.noAdjustLimit = ini.ReadInteger(SettingsSection, KeyNoAdjustTime, DefaultNoAdjustTime);
    s.temperature = ini.ReadBool(SettingsSection, KeyTemperature, DefaultTemperature);
    s.csvLog = ini.ReadBool(SettingsSection, KeyCsvLog, DefaultCsvLog);
    s.receiverZone = readReceiverZone(ini);
    s.timeReplies = readTimeReplies(ini);
    // The feed's own problem is held back until the interval has been checked, so an interval out
    // of bounds is named first.
    const LoadedFeedSettings feed = readFeedSettings(ini);
    s.feed = feed.settings;
    s.metricsFile = ini.ReadString(ServiceSection, KeyMetrics, "");
    s.sharedPort = ini.ReadBool(ServiceSection, KeySharedPort, false);

    // The window's spin edit keeps the interval within these bounds; the file is typed by hand.
    if (s.intervalMinutes < 1 || s.intervalMinutes > 999999999)
        loaded.problem = file + ": [Tavrine] Interval must be 1 to 999999999 minutes";
    else if (!feed.problem.empty())
        loaded.problem = file + ": " + feed.problem;
    else if (!isKnownTimeZone(s.receiverZone))
        loaded.problem = file + ": [Receiver] TimeZone '" + s.receiverZone +
                         "' is not a time zone of this system";
    // The settings come back filled even when a check failed; `problem` has to be tested before
    // they are used.
    return loaded;
}

} // namespace tavrine
