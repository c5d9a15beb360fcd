// The window program's run-time state, owned in one place: what its runs work with, the
// settings file object and the online flag.
#pragma once

#include "core/settings/TIniFile.h"
#include "core/sync/RunContext.h"

#include <memory>

namespace tavrine {

struct AppState : RunContext {
    using RunContext::RunContext;

    std::unique_ptr<TIniFile> IniFile; // from start-up until the close request
    bool IsOnline = false;
};

} // namespace tavrine
