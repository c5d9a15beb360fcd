/*
 * Settles each setting of a run by taking the command line's option if there is one and the
 * settings file's value, or its default, if not.
 */
#include "cli/RunSettings.h"

#include "core/settings/ReceiverSettings.h"
#include "core/settings/SettingsKeys.h"

namespace tavrine {

RunSettings readRunSettings(const TIniFile& file, const CommandOptions& options) {
    RunSettings settings;
    settings.port = options.port.value_or(file.ReadString(SettingsSection, KeyCom, DefaultCom));
    // An option of 0 still beats the file: value_or asks whether the option was given, not whether
    // it is non-zero.
    settings.noAdjustLimit = options.noAdjustLimit.value_or(
        file.ReadInteger(SettingsSection, KeyNoAdjustTime, DefaultNoAdjustTime));
    settings.temperature = options.temperature.value_or(
        file.ReadBool(SettingsSection, KeyTemperature, DefaultTemperature));
    settings.csvLog =
        options.csvLog.value_or(file.ReadBool(SettingsSection, KeyCsvLog, DefaultCsvLog));
    settings.receiverZone = options.receiverZone.value_or(readReceiverZone(file));
    settings.timeReplies = readTimeReplies(file);
    return settings;
}

} // namespace tavrine
