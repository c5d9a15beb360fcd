// One synchronisation run in virtual time, wired to a receiver on a virtual line: the value set
// and the instant it is set are known exactly.
#pragma once

#include "core/AppState.h"
#include "core/rtl/RegionalSettings.h"
#include "core/sync/Synchroniser.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReceiver.h"

#include <string>
#include <vector>

namespace tavrine::test {

struct VirtualRunOptions {
    DateTime start = encodeDateTime(2026, 12, 15, 10, 0, 0, 300000000); // true local time
    std::uint32_t startTick = 1000;
    double pcOffset = -2.5; // the PC clock against true time, seconds
    sim::ReceiverBehaviour receiver = {};
    int replies = 1;
    int limit = 60;
    bool temperature = false;
};

class VirtualRun {
public:
    explicit VirtualRun(VirtualRunOptions options = {});

    // Value set minus the true time at the instant of the set, in seconds.
    double setError() const;
    // Log lines with their time stamps checked and replaced by "T".
    std::vector<std::string> logLines() const;
    // Commands the receiver got after the wake-up line.
    std::vector<std::string> commands() const;

    TempDir dir;
    RegionalSettings regional = RegionalSettings::japanese();
    VirtualClock clock;
    VirtualReceiver receiver;
    AppState state;
    VirtualHost host;
    Synchroniser sync;
};

} // namespace tavrine::test
