#include "tests/core/form/FormRig.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine::test {
namespace {

ProgramFiles filesIn(const TempDir& dir, bool missingFolder) {
    const std::string folder = missingFolder ? dir.file("missing") : dir.path();
    return {folder + "/tavrine.ini", dir.file("tavrine")};
}

} // namespace

FormRig::FormRig(FormRigOptions options)
    : receiver(options.receiver), opener(makeSystemSerialPortOpener(&ports)), state(*opener, clock),
      files(filesIn(dir, options.settingsInMissingFolder)),
      form(state, view, timer, files, regional) {
    view.form = &form;
    ports.device = options.portsLeadNowhere ? noSuchDevice(*this) : receiver.devicePath();
    if (options.settings) writeFile(files.settingsFile, *options.settings);
}

std::vector<std::string> FormRig::logLines() const {
    std::vector<std::string> out;
    if (state.Log.LogFileName.empty() || !fileExists(state.Log.LogFileName)) return out;
    const std::regex stamp(R"(^\[\d{4}/\d{2}/\d{2} \d{1,2}:\d{2}:\d{2}\])");
    for (const auto& line : readAnsiLines(state.Log.LogFileName)) {
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        out.push_back(std::regex_replace(line, stamp, "[T]"));
    }
    return out;
}

std::string noSuchDevice(const FormRig& rig) {
    return rig.dir.file("no-such-device");
}

std::string logged(const std::string& event) {
    return "[T] " + event;
}

} // namespace tavrine::test
