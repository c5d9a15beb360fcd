// tavrine-sync --service: the command as a client of the service tavrined.
#pragma once

#include "cli/CommandLine.h"
#include "cli/SyncCommand.h"

namespace tavrine {

// Asks the service for `options.service` (status, sync, history or watch) at its socket and
// prints the answer; the exit status (see ExitStatus.h).
int runServiceCommand(const CommandOptions& options, CommandContext& context);

} // namespace tavrine
