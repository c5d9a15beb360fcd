// tavrined-sim's life under systemd's signals and notifications, its chrony mode, and the
// settings it refuses to start with.
#include "tests/service/ServiceRig.h"
#include "tests/support/NtpShmSegment.h"

#include "service/ServiceState.h"

#include "core/protocol/ServiceProtocol.h"
#include "tests/cli/CommandRig.h"
#include "tests/support/WithoutClockRight.h"
#include "tools/receiver_sim/ChronySocketListener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

// Matches plain text anywhere in a line, so a caller can give just the fixed start of a message,
// as with "Settings kept: ", and leave out the reason after it.
bool hasLineWith(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Asks for the status afresh every 50 ms until `wanted` accepts a reply. After 60 s it records a
// failure that does not end the test and returns the last reply, so the caller's own checks still
// run on it.
Json awaitStatus(const ServiceRig& rig, const std::function<bool(const Json&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    Json status;
    while (std::chrono::steady_clock::now() < deadline) {
        status = rig.request(R"({"request":"status"})");
        // `ok` is tested first, so `wanted` is never handed an error reply that lacks the fields
        // it looks into.
        if (status.value("ok", false) && wanted(status)) return status;
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "status never came: " << status.dump();
    return status;
}

TEST(ServiceLife, WatchdogReloadAndAStopThatWaitsForTheRunUnderWay) {
    // On its second boundaries the receiver makes a run last a few seconds.
    ServiceRig rig(sim::ReceiverBehaviour{});
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    // The variable is in microseconds, as systemd passes it: 2000000 is a watchdog time of 2 s,
    // well inside the 5 s each wait allows.
    ASSERT_TRUE(rig.start({"WATCHDOG_USEC=2000000"}));
    EXPECT_TRUE(rig.awaitNotification("WATCHDOG=1", 5s));
    EXPECT_TRUE(rig.awaitNotification("WATCHDOG=1", 5s));
    // The first run has to be counted before the settings change, or the reload could fall into
    // the middle of it.
    awaitStatus(rig, [](const Json& s) { return s["service"]["runs"] == 1; });

    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60", "NoAdjustTime=5"});
    rig.service->signal(SIGHUP);
    EXPECT_TRUE(rig.awaitNotification("RELOADING=1", 10s));
    EXPECT_TRUE(rig.awaitNotification("READY=1", 10s));
    EXPECT_EQ(rig.request(R"({"request":"status"})")["service"]["noAdjustMinutes"], 5);

    // A file the service cannot run with leaves it running as it was.
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=0", "NoAdjustTime=7"});
    // Interval=0 makes the file unusable, while NoAdjustTime=7 beside it would be fine alone. That
    // the status still says 5 shows a refused file is dropped whole, not taken key by key.
    rig.service->signal(SIGHUP);
    EXPECT_TRUE(rig.awaitNotification("READY=1", 10s));
    EXPECT_EQ(rig.request(R"({"request":"status"})")["service"]["noAdjustMinutes"], 5);

    std::this_thread::sleep_for(std::chrono::nanoseconds(MinSyncSpacingNs));
    // The request goes over a connection of its own because `rig.request` returns only with the
    // reply, which would leave no moment to send the signal during the run.
    LocalConnectResult asker = rig.connect();
    ASSERT_TRUE(asker.connection);
    asker.connection->send("{\"request\":\"sync\"}\n", 5s);
    // SIGTERM must arrive while the run is under way; sent earlier, it could stop the service
    // before the run had begun.
    awaitStatus(rig, [](const Json& s) { return s["service"]["running"] == true; });
    rig.service->signal(SIGTERM);
    const std::optional<std::string> answer = asker.connection->readLine(30s, 1 << 20);
    ASSERT_TRUE(answer) << asker.connection->error();
    EXPECT_EQ(parseServiceReply(*answer).value()["run"]["outcome"], "adjusted");
    EXPECT_TRUE(rig.awaitNotification("STOPPING=1", 10s));
    EXPECT_EQ(rig.service->wait().exitStatus, 0);
    EXPECT_FALSE(std::filesystem::exists(rig.socketPath));

    const std::vector<std::string> log = logLinesIn(rig.logFolder);
    // Six is the least this life leaves: the start, the first run, the settings read, the settings
    // kept, the last run and the stop. The check also guards the index `size() - 2` below.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log.front(), "[T] [Service] Started");
    EXPECT_TRUE(hasLineWith(log, "[Service] Settings read"));
    EXPECT_TRUE(hasLineWith(log, "[Service] Settings kept: "));
    // The run's record stands directly before "Stopped", so the service finished the run before it
    // closed its log.
    EXPECT_NE(log[log.size() - 2].find("[AdjustTime]"), std::string::npos);
    EXPECT_EQ(log.back(), "[T] [Service] Stopped");
}

TEST(ServiceLife, FeedsChronyAndNtpSharedMemoryOnItsIntervalInSeconds) {
    ServiceRig rig;
    // The listener exists before the service starts, as the settings need its path.
    sim::ChronySocketListener chrony(rig.dir.file("chrony.sock"));
    const test::OwnNtpShmUnit own;
    ASSERT_TRUE(own.unit());
    const int unit = *own.unit();
    rig.writeSettings({"[Tavrine]", "COM=COM3", "[Chrony]", "Socket=" + chrony.path(), "Interval=2",
                       "[Ntp]", "ShmUnit=" + std::to_string(unit)});
    ASSERT_TRUE(rig.start());
    // The feed sends a reading once the next agrees with it.
    for (int sample = 0; sample < 2; ++sample)
        ASSERT_TRUE(chrony.receive(30s)) << "sample " << sample;
    // By the shared memory convention the writer sets `valid` and a reading ntpd clears it; no
    // ntpd is started here.
    EXPECT_EQ(test::readNtpShm(unit).value().time.valid, 1);
    // Two samples already take three readings, the third confirming the second. The test is `>=`
    // because runs go on every 2 s and a poll may miss the exact count.
    const Json status = awaitStatus(rig, [](const Json& s) { return s["service"]["runs"] >= 3; });
    EXPECT_EQ(status["service"]["mode"], "chrony");
    EXPECT_EQ(status["service"]["ntpShmUnit"], unit);
    EXPECT_EQ(status["service"]["intervalSeconds"], 2);
    // In this mode a run ends as "answered", not "adjusted": the receiver was read, and setting
    // the clock is left to chrony.
    EXPECT_EQ(status["lastRun"]["outcome"], "answered");
    EXPECT_EQ(status["lastRun"]["clockSet"], false);
    EXPECT_EQ(rig.stop().exitStatus, 0);
}

TEST(ServiceLife, SettingsItCannotRunWithAndASocketInUseStopItAtTheStart) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // Part of the message expected on standard error, not the whole of it.
        const char* says;
    } cases[] = {
        {"interval", {"[Tavrine]", "COM=COM3", "Interval=0"}, "Interval must be"},
        {"zone", {"[Receiver]", "TimeZone=Mars/Olympus"}, "is not a time zone"},
        {"chrony interval", {"[Chrony]", "Socket=/run/x.sock", "Interval=0"}, "Interval must be"},
        {"ntp interval", {"[Ntp]", "ShmUnit=2", "Interval=90000"}, "[Ntp] Interval must be"},
        {"ntp unit", {"[Ntp]", "ShmUnit=NTP0"}, "[Ntp] ShmUnit 'NTP0' is not a unit from 0 to"},
        {"ntp mode", {"[Ntp]", "ShmUnit=2", "ShmMode=rw"}, "[Ntp] ShmMode 'rw' is not octal"},
    };
    for (const Case& c : cases) {
        ServiceRig rig;
        rig.writeSettings(c.lines);
        EXPECT_FALSE(rig.start()) << c.name;
        const ChildResult result = rig.service->wait();
        // 78 is EX_CONFIG of sysexits.h, which sets bad settings apart from the 71 (EX_OSERR)
        // expected below for a socket in use.
        EXPECT_EQ(result.exitStatus, 78) << c.name;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
    }

    ServiceRig first;
    first.writeSettings();
    ASSERT_TRUE(first.start());
    ServiceRig second;
    second.writeSettings();
    // Launched by hand so that `--socket` can name the first rig's path. Settings file and log
    // folder are the second rig's own, which leaves the socket as the one thing they share.
    const ChildResult refused =
        ChildProcess(simulatedServicePath(),
                     {"--config", second.settingsFile, "--log-dir", second.logFolder, "--socket",
                      first.socketPath, "--foreground"},
                     {}, second.dir.path())
            .wait();
    EXPECT_EQ(refused.exitStatus, 71);
    EXPECT_NE(refused.err.find("another service is listening there"), std::string::npos);
    // The refused start must not have removed or replaced the socket file of the service that
    // holds it.
    EXPECT_EQ(first.request(R"({"request":"status"})")["reply"], "status");
}

// The real service takes its port from a file that only root may change; it says so before it
// goes near the port or the clock (and runs here without the right to set it anyway).
TEST(ServiceLife, TheRealServiceRefusesASettingsFileOthersMayChange) {
    ServiceRig rig;
    rig.writeSettings();
    ::chmod(rig.settingsFile.c_str(), 0666);
    const std::vector<std::string> line =
        withoutClockRight({TAVRINED_PATH, "--config", rig.settingsFile, "--log-dir", rig.logFolder,
                           "--socket", rig.socketPath, "--foreground"});
    // The wrapped command comes back as one list: its first element is the program to run, the
    // rest its arguments.
    const ChildResult result =
        ChildProcess(line.front(), {line.begin() + 1, line.end()}, {}, rig.dir.path()).wait();
    EXPECT_EQ(result.exitStatus, 78) << result.err;
    EXPECT_FALSE(std::filesystem::exists(rig.socketPath));
    EXPECT_TRUE(rig.receiver.commands().empty());
}

} // namespace
} // namespace tavrine::test
