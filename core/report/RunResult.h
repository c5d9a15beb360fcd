// One run as the command and the service report it: its result, a conversion error caught,
// its exit status and where its port led.
#pragma once

#include "core/report/CommandResult.h"
#include "core/sync/CommandHost.h"
#include "core/sync/Synchroniser.h"
#include "core/system/SerialDevice.h"

#include <string>

namespace tavrine {

CommandResult runAndReport(Synchroniser& sync, RunMode mode, const CommandHost& host,
                           const RunContext& run, const PortMap& ports, int noAdjustLimit);

} // namespace tavrine
