// The [Receiver] settings read the same way by the window program and tavrine-sync.
#pragma once

#include "core/settings/TIniFile.h"

namespace tavrine {

// [Receiver] TimeReplies: 1 to 10; missing, unreadable or out of that range gives the default.
int readTimeReplies(const TIniFile& file);

} // namespace tavrine
