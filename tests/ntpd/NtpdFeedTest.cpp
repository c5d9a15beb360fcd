// The shared-memory feed against a real ntpd: ntpsec from Debian's package (Debian 12's `ntp` is
// only a transitional package to it, so classic ntpd is the same program), unpacked by
// scripts/fetch-server.sh, with a private configuration in a temporary folder that cannot
// discipline the clock (`disable ntp`, no -g) and the right to set the clock removed, in private
// IPC and network namespaces (its segment and port 123 collide with nothing on this machine).
// tavrine-sync-sim runs a query every second (a sample every few seconds, as long as a run takes)
// for about two minutes, with a stretch of receiver faults and a restart of ntpd, its segment
// removed meanwhile, in the middle.
#include "tests/cli/ChildProcess.h"
#include "tests/cli/CommandRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimeServers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <thread>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::CommandRig;
using test::Process;

constexpr int Unit = 2;
constexpr const char* UnitKey = "0x4e545032";

TEST(NtpdFeed, NtpdSelectsTheReceiverAndTakesOnlyItsTrueOffsetThroughFaultsAndARestart) {
    const std::string ntpsec = test::serverFolder("TAVRINE_NTPSEC_DIR", TAVRINE_DEFAULT_NTPSEC_DIR);
    const bool required = std::getenv("TAVRINE_REQUIRE_NTPSEC") != nullptr;
    std::string missing;
    if (!std::filesystem::exists(ntpsec + "/usr/sbin/ntpd") ||
        !std::filesystem::exists(ntpsec + "/usr/bin/ntpq"))
        missing =
            "no ntpd in " + ntpsec + " (scripts/fetch-server.sh ntpsec " + ntpsec + " gets it)";
    else
        missing = test::ntpqMissing();
    if (!missing.empty()) {
        if (required) FAIL() << missing;
        GTEST_SKIP() << missing;
    }

    sim::ReceiverBehaviour sound;
    sound.clockOffsetSeconds = 0.25;
    CommandRig rig(sound);
    rig.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    const std::string dir = rig.dir.path(); // mkdtemp's: this user's alone
    test::PrivateNamespaces namespaces(true, dir);
    if (!namespaces.failure().empty()) {
        // Root always has them; an ordinary user only where user namespaces are allowed.
        if (required || ::geteuid() == 0) FAIL() << namespaces.failure();
        GTEST_SKIP() << namespaces.failure();
    }
    // ntpd's refclock line as the feed prints it for a sample a second, pasted.
    const test::ChildResult printed = rig.run(
        {"--print-refclock", "ntpsec", "--ntp-shm", std::to_string(Unit), "--interval", "1"});
    std::smatch refclock;
    ASSERT_TRUE(
        std::regex_search(printed.out, refclock, std::regex("(^|\n)(refclock shm unit 2 [^\n]*)")))
        << printed.out << printed.err;
    test::writeNtpConfig(dir, refclock[2]);
    auto startNtpd = [&](const std::string& stem) {
        return std::make_unique<Process>(namespaces.enter(test::ntpdLine(ntpsec, dir)), dir + stem);
    };
    auto ntpq = [&](const std::vector<std::string>& arguments) {
        return test::outputOf(namespaces.enter(test::ntpqLine(ntpsec, arguments)), dir + "/ntpq");
    };
    // Asks ntpd every 2 s until it selects the receiver (within a few minutes; it takes seconds).
    auto selected = [&] {
        std::string peers;
        for (int i = 0; i < 90; ++i) {
            peers = ntpq({"-p"});
            const auto source = test::ntpSource(peers, Unit);
            if (source && source->selected) return std::make_pair(true, peers);
            std::this_thread::sleep_for(2s);
        }
        return std::make_pair(false, peers);
    };

    auto ntpd = startNtpd("/ntpd");
    const std::vector<std::string> feedLine = namespaces.enter(
        test::commandLine(test::simulatedCommandPath(),
                          {"--config", rig.settingsFile, "--log-dir", rig.logFolder, "--ntp-shm",
                           std::to_string(Unit), "--interval", "1"},
                          true));
    ChildProcess feed(feedLine.front(),
                      std::vector<std::string>(feedLine.begin() + 1, feedLine.end()), {}, dir);
    const auto [selectedFirst, peersFirst] = selected();
    EXPECT_TRUE(selectedFirst) << peersFirst << ntpd->err() << ntpd->out();
    std::this_thread::sleep_for(10s);

    const test::FaultStretch faults = test::runReceiverFaults(rig.receiver, sound);
    std::this_thread::sleep_for(15s);

    // ntpd goes away, and its segment with it: the one ntpd finds when it is back is a new one.
    EXPECT_GE(ntpd->stop(SIGTERM, 15s), 0) << "ntpd did not end on SIGTERM";
    test::outputOf(namespaces.enter({"/usr/bin/ipcrm", "-M", UnitKey}), dir + "/ipcrm");
    std::this_thread::sleep_for(6s);
    const std::int64_t restarted = test::realNowNs();
    ntpd = startNtpd("/ntpd-again");
    const auto [selectedAgain, peersAgain] = selected();
    EXPECT_TRUE(selectedAgain) << peersAgain << ntpd->err() << ntpd->out();
    // A query run places the receiver's seconds: a sample every few seconds, and updates of
    // ntpd's every poll that has one.
    std::this_thread::sleep_for(25s);
    const std::string peers = ntpq({"-p"});
    const std::string variables = ntpq({"-c", "rv &1"});

    feed.signal(SIGTERM);
    const test::ChildResult fed = feed.wait(15s);
    EXPECT_EQ(fed.exitStatus, 0) << fed.err;
    ntpd->stop(SIGTERM, 15s);

    // Every update ntpd made from the samples gives the receiver's true offset; the median of its
    // updates after the restart, within a millisecond.
    const std::vector<test::ServerSample> updates =
        test::ntpPeerstatsSamples(test::readFile(dir + "/peerstats"), Unit);
    double worst = 0.0;
    std::vector<double> errorsAfterRestart;
    for (const test::ServerSample& s : updates) {
        const double error = s.offsetSeconds - rig.receiver.receiverOffsetAt(s.unixNs);
        EXPECT_NEAR(error, 0.0, 0.02);
        worst = std::max(worst, std::fabs(error));
        if (s.unixNs > restarted) errorsAfterRestart.push_back(error);
    }
    ASSERT_GE(errorsAfterRestart.size(), 4u) << test::readFile(dir + "/peerstats");
    std::nth_element(errorsAfterRestart.begin(),
                     errorsAfterRestart.begin() + errorsAfterRestart.size() / 2,
                     errorsAfterRestart.end());
    const double medianError = errorsAfterRestart[errorsAfterRestart.size() / 2];
    EXPECT_NEAR(medianError, 0.0, 0.001);

    // What ntpd counted at each poll (every 2 s): no sample it found malformed, none while the
    // receiver was away (the run under way when the faults began may still have read it sound,
    // and a poll holds the samples of the 2 s before it), samples again after the restart.
    const std::vector<test::ShmPoll> polls =
        test::ntpShmPolls(test::readFile(dir + "/clockstats"), Unit);
    int goodAfterRestart = 0;
    for (const test::ShmPoll& poll : polls) {
        EXPECT_EQ(poll.bad, 0);
        if (poll.unixNs > faults.beginNs + 10'000'000'000 && poll.unixNs <= faults.endNs) {
            EXPECT_EQ(poll.good, 0);
        }
        if (poll.unixNs > restarted) goodAfterRestart += poll.good;
    }
    EXPECT_GE(goodAfterRestart, 4) << test::readFile(dir + "/clockstats") << fed.out;

    // The feed logged ntpd's absence once (the samples it wrote meanwhile nobody read), the
    // segment made anew, and ntpd's return to it.
    const std::vector<std::string> lines = rig.logLines();
    std::string log;
    for (const std::string& line : lines)
        log += line + "\n";
    EXPECT_EQ(test::linesContaining(lines, "[Ntp] No server reads"), 1) << log;
    EXPECT_EQ(test::linesContaining(lines, "[Ntp] A server reads"), 1) << log;
    EXPECT_EQ(test::linesContaining(lines, "was made anew"), 1) << log;

    std::cout << "ntpd took " << updates.size() << " updates, at most " << worst * 1e3
              << " ms off the receiver's true offset; their median after the restart "
              << medianError * 1e3 << " ms off\n"
              << peers << variables;
}

} // namespace
} // namespace tavrine
