// The service reads its settings file once per start or reload, and refuses one above 1 MiB at
// both: at the start it does not run, at a reload it keeps the settings it runs with.
#include "tests/service/ServiceRig.h"

#include "service/ServiceSettings.h"
#include "tests/cli/CommandRig.h"
#include "tests/support/FileOpens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

// The ending shared by the message on standard error at a refused start and the log line at a
// refused reload.
const std::string TooBig = ": too big for a settings file (more than 1048576 bytes, 1 MiB)";

// Interval stands in two sections, 7 under [Tavrine] and 8 under [Chrony], so the expected 7 also
// shows that a key is taken from its own section.
TEST(ServiceSettingsFile, EveryKeyComesFromOneReading) {
    TempDir dir;
    const std::string path = dir.file("tavrine.ini");
    writeFile(path, "[Tavrine]\r\nCOM=COM3\r\nInterval=7\r\nNoAdjustTime=5\r\nTemperature=1\r\n"
                    "[Receiver]\r\nTimeZone=UTC\r\nTimeReplies=2\r\n[Chrony]\r\nInterval=8\r\n"
                    "[Service]\r\nMetrics=/tmp/x.prom\r\n");
    // Made after the file is written, so that the writing is not counted and the file is there to
    // be watched.
    FileOpens opens(path);
    const LoadedServiceSettings loaded = loadServiceSettings(path);
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.settings.intervalMinutes, 7);
    EXPECT_EQ(loaded.settings.timeReplies, 2);
    EXPECT_EQ(loaded.settings.metricsFile, "/tmp/x.prom");
    EXPECT_EQ(opens.count(), 1);
}

TEST(ServiceSettingsFile, AFileAboveOneMebibyteStopsTheStartAndIsKeptOutAtAReload) {
    ServiceRig refused;
    refused.writeSettings();
    // 2 << 20 is 2097152 bytes, twice the limit. Growing the file leaves the valid settings at its
    // start, so the text there gives no cause for refusal.
    std::filesystem::resize_file(refused.settingsFile, 2 << 20);
    EXPECT_FALSE(refused.start());
    const ChildResult stopped = refused.service->wait();
    EXPECT_EQ(stopped.exitStatus, 78);
    EXPECT_EQ(stopped.err, "tavrined-sim: " + refused.settingsFile + TooBig + "\n");
    // The refusal comes before the receiver has been sent any command.
    EXPECT_TRUE(refused.receiver.commands().empty());

    ServiceRig rig;
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60", "NoAdjustTime=5"});
    ASSERT_TRUE(rig.start());
    std::filesystem::resize_file(rig.settingsFile, 2 << 20);
    // The file has grown under the running service, which is told to read it again only now.
    rig.service->signal(SIGHUP);
    // start() used up the first READY=1, so this one can only be a later message, sent even though
    // the new file is refused.
    EXPECT_TRUE(rig.awaitNotification("READY=1", 10s));
    // The 5 comes from the file as it was at the start.
    EXPECT_EQ(rig.request(R"({"request":"status"})")["service"]["noAdjustMinutes"], 5);
    EXPECT_EQ(rig.stop().exitStatus, 0);
    bool kept = false;
    for (const std::string& line : logLinesIn(rig.logFolder))
        kept = kept || line == "[T] [Service] Settings kept: " + rig.settingsFile + TooBig;
    EXPECT_TRUE(kept) << ::testing::PrintToString(logLinesIn(rig.logFolder));
}

} // namespace
} // namespace tavrine::test
