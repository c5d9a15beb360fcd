/*
 * Assembles a command line from the optional launcher, the simulated program, the rig's own paths
 * and the caller's arguments, runs it as a child process and reads back the logs. The constructor
 * creates only the log folder, so writeSettings has to come before a start that needs COM3. Every
 * child of one rig shares that settings file and log folder, so the logs of successive runs add
 * up.
 */
#include "tests/cli/CommandRig.h"

#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace tavrine::test {

std::string simulatedCommandPath() {
    return TAVRINE_SYNC_SIM_PATH;
}

sim::ReceiverBehaviour promptReceiver() {
    sim::ReceiverBehaviour behaviour;
    behaviour.timeAtSecondBoundary = false;
    return behaviour;
}

// settingsFile and logFolder are built from dir, which must stay declared before them: members are
// initialized in declaration order.
CommandRig::CommandRig(sim::ReceiverBehaviour behaviour)
    : receiver(behaviour), settingsFile(dir.file("tavrine.ini")), logFolder(dir.file("log")) {
    std::filesystem::create_directory(logFolder);
}

void CommandRig::writeSettings(const std::vector<std::string>& tavrineLines,
                               const std::string& device) {
    std::string text = "[Tavrine]\r\n";
    for (const auto& line : tavrineLines)
        text += line + "\r\n";
    text += "[Ports]\r\nCOM3=" + (device.empty() ? receiver.devicePath() : device) + "\r\n";
    writeFile(settingsFile, text);
}

std::unique_ptr<ChildProcess> CommandRig::start(const std::vector<std::string>& arguments,
                                                const std::vector<std::string>& environment) const {
    std::vector<std::string> all = launcher;
    all.insert(all.end(),
               {simulatedCommandPath(), "--config", settingsFile, "--log-dir", logFolder});
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The first word is the program: the launcher's if there is one, with the command's path then
    // among its arguments, otherwise the command itself.
    return std::make_unique<ChildProcess>(
        all.front(), std::vector<std::string>(all.begin() + 1, all.end()), environment, dir.path());
}

ChildResult CommandRig::run(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) const {
    return start(arguments, environment)->wait();
}

std::vector<std::string> CommandRig::logFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> CommandRig::logLines() const {
    return logLinesIn(logFolder);
}

std::vector<std::string> logLinesIn(const std::string& folder) {
    // The whole name must match: tavrine240131.csv counts, tavrine.log does not.
    const std::regex logName(R"(tavrine\d{6}\.(log|csv))");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), logName))
            files.push_back(entry.path());
    // By name, a day's .csv comes before its .log.
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const auto& file : files)
        for (const auto& line : stampedLogLines(file.string()))
            lines.push_back(line);
    return lines;
}

} // namespace tavrine::test
