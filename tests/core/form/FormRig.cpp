#include "tests/core/form/FormRig.h"

namespace tavrine::test {

FormRig::FormRig(FormRigOptions options)
    : receiver(options.receiver), opener(makeSystemSerialPortOpener(&ports)), state(*opener, clock),
      files(programFilesIn(dir, options.settingsInMissingFolder)),
      form(state, view, timer, files, regional) {
    view.form = &form;
    ports.device = options.portsLeadNowhere ? noSuchDevice(*this) : receiver.devicePath();
    if (options.settings) writeFile(files.settingsFile, *options.settings);
}

std::vector<std::string> FormRig::logLines() const {
    return stampedLogLines(state.Log.LogFileName);
}

std::string noSuchDevice(const FormRig& rig) {
    return rig.dir.file("no-such-device");
}

} // namespace tavrine::test
