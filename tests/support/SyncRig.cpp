#include "tests/support/SyncRig.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavrine::test {

SyncRig::SyncRig(SyncRigOptions opts)
    : options(std::move(opts)), receiver(options.receiver), ports(receiver.devicePath()),
      opener(makeSystemSerialPortOpener(&ports)), clock(options.startTick, options.clockSpeed),
      state(*opener, clock),
      sync(state, host, regional, options.clockSpeed == 0 ? SetAlignment::Tick : SetAlignment::Monotonic) {
    state.Log.CsvLog = options.csv;
    state.Log.RecordTemperature = options.temperature;
    state.Log.LogFileName = dir.file(options.csv ? "tavrine261215.csv" : "tavrine261215.log");
    host.portName = "COM3";
    if (options.clockSpeed == 0)
        host.virtualClock = &clock;
    else
        host.sleepScale = options.clockSpeed;
}

std::vector<std::string> SyncRig::logLines() const {
    std::vector<std::string> out;
    if (!fileExists(state.Log.LogFileName)) return out;
    std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
    for (const auto& line : readAnsiLines(state.Log.LogFileName)) {
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        out.push_back(std::regex_replace(line, stamp, "T", std::regex_constants::format_first_only));
    }
    return out;
}

std::vector<std::string> SyncRig::commands() const {
    auto all = receiver.commands();
    if (!all.empty() && all.front().empty()) all.erase(all.begin());
    return all;
}

} // namespace tavrine::test
