/*
 * Sets up the program's state on simulated ports, choosing the device behind them and writing any
 * settings text once the members exist.
 */
#include "tests/support/ProgramRig.h"

namespace tavrine::test {

ProgramRig::ProgramRig(const ProgramRigOptions& options)
    : receiver(options.receiver), opener(makeSystemSerialPortOpener(&ports)), state(*opener, clock),
      files(programFilesIn(dir, options.settingsInMissingFolder)) {
    ports.device = options.portsLeadNowhere ? noSuchDevice() : receiver.devicePath();
    if (options.settings) writeFile(files.settingsFile, *options.settings);
}

} // namespace tavrine::test
