// Window stand-ins for benchmark runs: the original's busy event pump and our sleeping one.
#pragma once

#include "core/settings/SettingsKeys.h"
#include "core/sync/SyncHost.h"

#include <string>

namespace tavrine::bench {

// Fixed inputs (port COM1, no-adjust limit 0: every run sets the clock); keeps the last status.
class BenchHost : public SyncHost {
public:
    std::string portNameText() const override { return "COM1"; }
    int noAdjustLimit() const override { return 0; }
    void setStatusText(const std::string& text) override { lastStatus = text; }
    void showMessage(const std::string&) override {}

    std::string lastStatus;
};

// Returns at once whatever the wait allows: the original's message loop that never sleeps.
class SpinningHost final : public BenchHost {
public:
    void processEvents(std::chrono::nanoseconds) override {}
};

// Sleeps the whole allowed wait (no window events ever arrive), as an idle event loop does; asks
// for as many time replies before the set as the program does by default.
class SleepingHost final : public BenchHost {
public:
    void processEvents(std::chrono::nanoseconds maxWait) override;
    int timeReplies() const override { return DefaultTimeReplies; }
};

} // namespace tavrine::bench
