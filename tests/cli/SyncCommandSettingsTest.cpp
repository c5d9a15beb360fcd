// Where a run's settings and log come from: the settings file, the options that override it
// for one run, and the window program's places beside the executable.
#include "tests/cli/CommandRig.h"
#include "tests/support/FileOpens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace tavrine {
namespace {

using test::CommandRig;

bool allMatch(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    if (lines.size() != patterns.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!std::regex_match(lines[i], std::regex(patterns[i]))) return false;
    return true;
}

TEST(SyncCommandSettings, OptionsOverrideTheFileForOneRunAndNeverWriteIt) {
    // The file names a port that leads nowhere, a one-minute limit, and a text log without
    // temperature; the PC is ten minutes behind.
    const std::vector<std::string> file{"COM=COM5", "NoAdjustTime=1", "Temperature=0", "CSVlog=0"};
    CommandRig overridden, fromFile;
    overridden.writeSettings(file);
    fromFile.writeSettings({"COM=COM3", "NoAdjustTime=1", "Temperature=0", "CSVlog=0"});
    const std::string before = test::readFile(overridden.settingsFile);
    const auto modified = std::filesystem::last_write_time(overridden.settingsFile);
    const std::vector<std::string> pcBehind{"TAVRINE_SIM_OFFSET=-600"};

    auto withOptions = overridden.start(
        {"--port", "COM3", "--no-adjust", "0", "--temperature", "--csv"}, pcBehind);
    auto withFile = fromFile.start({}, pcBehind);

    auto result = withOptions->wait();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(overridden.receiver.commands().back(), "TEMP");
    ASSERT_EQ(overridden.logFiles().size(), 1u);
    EXPECT_TRUE(std::regex_match(overridden.logFiles()[0], std::regex(R"(tavrine\d{6}\.csv)")));
    EXPECT_TRUE(allMatch(overridden.logLines(), {R"(T,(599|600)(\.\d{1,4})?,25\.0,24\.5)"}))
        << ::testing::PrintToString(overridden.logLines());
    EXPECT_EQ(test::readFile(overridden.settingsFile), before);
    EXPECT_EQ(std::filesystem::last_write_time(overridden.settingsFile), modified);

    auto fileResult = withFile->wait();
    EXPECT_EQ(fileResult.exitStatus, 1) << fileResult.err;
    EXPECT_TRUE(allMatch(fromFile.logLines(), {R"(\[T\] \[Don't Adjust\] RadioClock Time:.*)"}))
        << ::testing::PrintToString(fromFile.logLines());
}

TEST(SyncCommandSettings, ByDefaultSharesTheWindowProgramsFilesBesideTheExecutable) {
    CommandRig rig;
    // An installation: the command beside the window program's settings file.
    const std::string folder = rig.dir.file("opt");
    std::filesystem::create_directory(folder);
    const std::string command = folder + "/tavrine-sync-sim";
    std::filesystem::copy_file(test::simulatedCommandPath(), command);
    test::writeFile(folder + "/tavrine.ini", "[Tavrine]\r\nCOM=COM3\r\n[Ports]\r\nCOM3=" +
                                                 rig.receiver.devicePath() + "\r\n");

    test::ChildProcess child(command, {}, {"TAVRINE_SIM_OFFSET=-30"}, rig.dir.path());
    auto result = child.wait();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_FALSE(rig.receiver.commands().empty());
    // The log is named after the window program, not after the command.
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".log") logs.push_back(entry.path().filename().string());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(logs[0], std::regex(R"(tavrine\d{6}\.log)"))) << logs[0];
    EXPECT_TRUE(allMatch(test::logLinesIn(folder), {R"(\[T\] \[AdjustTime\] .*)"}));
}

// A file above 1 MiB is refused unread, before the receiver is asked anything, as a mistyped
// option is; one just within the bound is a settings file like any other.
TEST(SyncCommandSettings, RefusesAFileAboveOneMebibyteUnread) {
    CommandRig rig;
    rig.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    std::filesystem::resize_file(rig.settingsFile, 1 << 20);
    const test::ChildResult answered = rig.run({"--query"});
    EXPECT_EQ(answered.exitStatus, 0) << answered.err;

    std::filesystem::resize_file(rig.settingsFile, 2 << 20);
    const std::size_t asked = rig.receiver.commands().size();
    test::FileOpens opens(rig.settingsFile);
    const test::ChildResult refused = rig.run({"--query"});
    EXPECT_EQ(refused.exitStatus, 64);
    EXPECT_EQ(refused.err, "tavrine-sync-sim: " + rig.settingsFile +
                               ": too big for a settings file (more than 1048576 bytes, 1 MiB)\n"
                               "Try 'tavrine-sync-sim --help' for more information.\n");
    EXPECT_EQ(rig.receiver.commands().size(), asked);
    EXPECT_EQ(opens.count(), 0);
}

} // namespace
} // namespace tavrine
