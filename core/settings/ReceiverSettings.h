// The [Receiver] settings read the same way by the window program and tavrine-sync.
#pragma once

#include "core/settings/TIniFile.h"

#include <string>

namespace tavrine {

// [Receiver] TimeReplies: 1 to 10; missing, unreadable or out of that range gives the default.
int readTimeReplies(const TIniFile& file);
// [Receiver] TimeZone as it is written ("local" when there is none); the run checks it.
std::string readReceiverZone(const TIniFile& file);

} // namespace tavrine
