// The program's run-time state, owned in one place: the serial link, the settings file object,
// the log and the online flag.
#pragma once

#include "core/log/EventLog.h"
#include "core/serial/TRS232.h"
#include "core/settings/TIniFile.h"
#include "core/system/HardwareClock.h"

#include <memory>

namespace tavrine {

struct AppState {
    AppState(SerialPortOpener& opener, Clock& clock)
        : clock(clock), RS232(opener, clock), Log(clock) {}

    Clock& clock;
    TRS232 RS232;
    std::unique_ptr<TIniFile> IniFile; // from start-up until the close request
    EventLog Log;                      // LogFileName, CsvLog, RecordTemperature, LastAdjustText
    bool IsOnline = false;
    // The port's line path (of serial hardware) as this program last logged it: logged again
    // only when it changes.
    std::string LoggedLinePath;
    // Set after every adjustment where the build has one (the shipped programs on Linux).
    HardwareClock* hardwareClock = nullptr;
};

} // namespace tavrine
