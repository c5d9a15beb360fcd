// The options of tavrine-sync: parsing its command line and the text of --help.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrine {

// What the command line asked for. Settings left empty come from the settings file.
struct CommandOptions {
    std::optional<std::string> configFile;   // --config FILE
    std::optional<std::string> logDirectory; // --log-dir DIR
    std::optional<std::string> port;         // --port COMn, as typed (COM1 to COM9)
    std::optional<int> noAdjustLimit;        // --no-adjust MINUTES
    std::optional<bool> temperature;         // --temperature / --no-temperature
    std::optional<bool> csvLog;              // --csv / --no-csv
    std::optional<std::string> receiverZone; // --receiver-zone ZONE
    std::optional<std::string> chronySocket; // --chrony-socket PATH: feed chrony until stopped
    std::optional<int> ntpShmUnit;           // --ntp-shm UNIT: feed NTP shared memory until stopped
    std::optional<int> ntpShmMode;           // --ntp-shm-mode MODE, when the feed makes the segment
    std::optional<int> intervalSeconds;      // --interval SECONDS, between a feed's samples
    std::optional<std::string> printRefclock; // --print-refclock chrony|ntpsec|ntpd
    std::optional<std::string> service;       // --service status|sync|history|watch
    std::optional<std::string> serviceSocket; // --socket PATH, the service's
    bool query = false;                       // --query
    bool json = false;                        // --json
    bool history = false;                     // --history
    bool help = false;                        // --help, -h
    bool version = false;                     // --version
};

struct ParsedCommandLine {
    CommandOptions options;
    std::string error; // empty when the command line is good; else why not, in one line
};

// Options come as "--name VALUE" or "--name=VALUE"; a repeated option keeps its last value.
// The arguments exclude the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The --help text: usage, options and exit statuses.
std::string usageText(const std::string& programName);

} // namespace tavrine
