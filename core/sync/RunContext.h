// What a synchronisation run works with, in whichever program it runs: the serial link, the
// clock, the log, the battery-backed clock and the line path it logged last.
#pragma once

#include "core/log/EventLog.h"
#include "core/serial/TRS232.h"
#include "core/system/Clock.h"
#include "core/system/HardwareClock.h"

#include <string>

namespace tavrine {

struct RunContext {
    RunContext(SerialPortOpener& opener, Clock& clock)
        : clock(clock), RS232(opener, clock), Log(clock) {}

    Clock& clock;
    TRS232 RS232;
    EventLog Log; // LogFileName, CsvLog, RecordTemperature, LastAdjustText
    // The port's line path (of serial hardware) as this program last logged it: logged again
    // only when it changes.
    std::string LoggedLinePath;
    // Set after every adjustment where the build has one (the shipped programs on Linux).
    HardwareClock* hardwareClock = nullptr;
};

} // namespace tavrine
