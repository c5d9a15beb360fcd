/*
 * Joins a synchronisation run to its simulated receiver, test clock and host. The members are
 * built in an order that lets the state and the synchroniser refer to ones that already exist.
 */
#include "tests/support/SyncRig.h"

#include "tests/support/LogLines.h"

namespace tavrine::test {

SyncRig::SyncRig(SyncRigOptions opts)
    : options(std::move(opts)), receiver(options.receiver), ports(receiver.devicePath()),
      opener(makeSystemSerialPortOpener(&ports)), clock(options.startTick, options.clockSpeed),
      state(*opener, clock), sync(state, host, regional) {
    state.Log.CsvLog = options.csv;
    state.Log.RecordTemperature = options.temperature;
    state.Log.LogFileName = dir.file(options.csv ? "tavrine261215.csv" : "tavrine261215.log");
    host.portName = "COM3";
    // At speed 0 there is no rate to scale sleeps by, so the host is given the clock itself.
    if (options.clockSpeed == 0)
        host.virtualClock = &clock;
    else
        host.sleepScale = options.clockSpeed;
}

std::vector<std::string> SyncRig::logLines() const {
    return stampedLogLines(state.Log.LogFileName);
}

std::vector<std::string> SyncRig::commands() const {
    auto all = receiver.commands();
    // Only an empty command at the very front is dropped; later ones stay visible to the test.
    if (!all.empty() && all.front().empty()) all.erase(all.begin());
    return all;
}

} // namespace tavrine::test
