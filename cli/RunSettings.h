// The settings one run of tavrine-sync uses: the settings file's, overridden by the options.
#pragma once

#include "cli/CommandLine.h"
#include "core/settings/SettingsKeys.h"
#include "core/settings/TIniFile.h"

#include <string>

namespace tavrine {

struct RunSettings {
    std::string port;      // as the file or --port gives it; the run validates it
    int noAdjustLimit = 0; // minutes; 0: always adjust
    bool temperature = false;
    bool csvLog = false;
    std::string receiverZone = "local";   // the zone of the receiver's replies
    int timeReplies = DefaultTimeReplies; // before a set; only from the file, always the user's
};

// Reads the window program's keys (a missing file or key gives the window's default) and puts
// each option that was given in place of its key. Only reads the file.
RunSettings readRunSettings(const TIniFile& file, const CommandOptions& options);

} // namespace tavrine
