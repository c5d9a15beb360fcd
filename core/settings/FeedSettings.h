// The [Chrony] and [Ntp] settings of a feed, read the same way by the window program, the
// service and tavrine-sync.
#pragma once

#include "core/feed/TimeServerFeed.h"
#include "core/settings/TIniFile.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavrine {

struct FeedSettings {
    FeedTargets targets;                                       // empty: runs set the clock
    std::chrono::seconds interval{DefaultFeedIntervalSeconds}; // between samples
    static constexpr int DefaultFeedIntervalSeconds = 16;
};

// The servers the file names ([Chrony] Socket, [Ntp] ShmUnit and ShmMode), as the window
// program reads them; empty `problem` when they are sound, else which key is wrong.
struct LoadedFeedTargets {
    FeedTargets targets;
    std::string problem;
};
LoadedFeedTargets readFeedTargets(const TIniFile& file);

// The same with the interval between samples, which only the service and tavrine-sync keep.
struct LoadedFeedSettings {
    FeedSettings settings;
    std::string problem;
};
LoadedFeedSettings readFeedSettings(const TIniFile& file);

// "0" to "255": a shared-memory unit; none for anything else.
std::optional<int> parseNtpShmUnit(const std::string& text);
// Octal permissions, "0600" or "600", at most 0777; none for anything else.
std::optional<int> parseNtpShmMode(const std::string& text);

} // namespace tavrine
