// A synchronisation run wired to the receiver simulator over a real pseudo-terminal, with a
// test clock, a test host and a log file in a temporary folder.
#pragma once

#include "core/AppState.h"
#include "core/rtl/RegionalSettings.h"
#include "core/sync/Synchroniser.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestPorts.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrine::test {

struct SyncRigOptions {
    sim::ReceiverBehaviour receiver;
    std::uint32_t startTick = 1000;
    // 0 freezes the clock: waits then pass in virtual time.
    double clockSpeed = 1.0;
    bool csv = false;
    bool temperature = false;
};

class SyncRig {
public:
    explicit SyncRig(SyncRigOptions options = {});

    // Log lines with their time stamps checked and replaced by "T".
    std::vector<std::string> logLines() const;
    // Commands the receiver got after the wake-up line.
    std::vector<std::string> commands() const;

    SyncRigOptions options;
    TempDir dir;
    sim::ReceiverSimulator receiver;
    FixedPortMap ports;
    std::unique_ptr<SerialPortOpener> opener;
    TestClock clock;
    AppState state;
    TestHost host;
    RegionalSettings regional = RegionalSettings::japanese();
    Synchroniser sync;
};

} // namespace tavrine::test
