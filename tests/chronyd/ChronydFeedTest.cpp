// The feed against a real chronyd: Debian's chrony package unpacked by scripts/fetch-server.sh,
// run with -x (it never adjusts the clock), without the right to set the clock, with a private
// configuration in a temporary folder, and in an IPC namespace of its own (its shared-memory
// segment collides with nothing on this machine). chronyd takes the receiver both ways, by its
// socket (JJY) and by the NTP shared memory (JJYS). The simulated receiver's clock runs 50 ppm
// fast; tavrine-sync-sim feeds chronyd for about 100 s of one-second polls, with a restart of
// chronyd early on and a stretch of receiver faults in the middle.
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

constexpr double DriftPpm = 50.0;

TEST(ChronydFeed, ChronydSelectsTheReceiverBothWaysAndFindsItsDriftThroughARestartAndFaults) {
    const std::string chrony = test::serverFolder("TAVRINE_CHRONY_DIR", TAVRINE_DEFAULT_CHRONY_DIR);
    const bool required = std::getenv("TAVRINE_REQUIRE_CHRONYD") != nullptr;
    if (!std::filesystem::exists(chrony + "/usr/sbin/chronyd") ||
        !std::filesystem::exists(chrony + "/usr/bin/chronyc")) {
        const std::string why =
            "no chronyd in " + chrony + " (scripts/fetch-server.sh chrony " + chrony + " gets it)";
        if (required) FAIL() << why;
        GTEST_SKIP() << why;
    }
    if (::geteuid() == 0) {
        ASSERT_TRUE(std::filesystem::exists("/usr/bin/setpriv"));
    }

    sim::ReceiverBehaviour fast;
    fast.clockOffsetSeconds = 0.25;
    fast.driftPpm = DriftPpm;
    CommandRig rig(fast);
    rig.writeSettings({"COM=COM3", "NoAdjustTime=0"});
    const std::string dir = rig.dir.path(); // mkdtemp's: this user's alone
    test::PrivateNamespaces namespaces(false, dir);
    if (!namespaces.failure().empty()) {
        // Root always has one; an ordinary user only where user namespaces are allowed.
        if (required || ::geteuid() == 0) FAIL() << namespaces.failure();
        GTEST_SKIP() << namespaces.failure();
    }
    const std::string socket = dir + "/tavrine.sock";
    // Unit 0: chronyd makes its segment this user's alone, as the feed wants it. A poll of 4 s:
    // a query run places the receiver's seconds, so samples come every few seconds, and a
    // shorter poll would find most of its polls empty.
    test::writeChronyConfig(
        dir, {"refclock SOCK " + socket + " refid JJY poll 2 filter 1 precision 1e-4",
              "refclock SHM 0 refid JJYS poll 2 filter 1 precision 1e-4"});
    auto startChronyd = [&](const std::string& stem) {
        auto daemon =
            std::make_unique<Process>(namespaces.enter(test::chronydLine(chrony, dir)), dir + stem);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(100ms);
        return daemon;
    };
    auto daemon = startChronyd("/chronyd");
    ASSERT_TRUE(std::filesystem::exists(socket)) << daemon->err();

    const std::vector<std::string> feedLine = namespaces.enter(
        test::commandLine(test::simulatedCommandPath(),
                          {"--config", rig.settingsFile, "--log-dir", rig.logFolder,
                           "--chrony-socket", socket, "--ntp-shm", "0", "--interval", "1"},
                          true));
    ChildProcess feed(feedLine.front(),
                      std::vector<std::string>(feedLine.begin() + 1, feedLine.end()), {}, dir);
    std::this_thread::sleep_for(15s);

    // chronyd goes away for a few seconds (its socket with it: two samples or so) and comes back
    // without the drift it wrote from those first seconds, so that the drift it finds below comes
    // from the samples after its return alone.
    EXPECT_GE(daemon->stop(SIGTERM, 15s), 0) << "chronyd did not end on SIGTERM";
    std::filesystem::remove(dir + "/chrony.drift");
    std::this_thread::sleep_for(6s);
    const std::int64_t restarted = test::realNowNs();
    daemon = startChronyd("/chronyd-again");
    ASSERT_TRUE(std::filesystem::exists(socket)) << daemon->err();
    std::this_thread::sleep_for(30s);

    const test::FaultStretch faults = test::runReceiverFaults(rig.receiver, fast);
    std::this_thread::sleep_for(40s);

    auto ask = [&](const std::string& what) {
        return test::outputOf(namespaces.enter(test::chronycLine(chrony, dir, what)),
                              dir + "/chronyc");
    };
    const std::string sources = ask("sources");
    const std::string tracking = ask("tracking");
    const std::string sourcestats = ask("sourcestats");
    feed.signal(SIGTERM);
    const test::ChildResult fed = feed.wait(15s);
    EXPECT_EQ(fed.exitStatus, 0) << fed.err;
    daemon->stop(SIGTERM, 15s);

    // The feed logged chronyd's absence once each way, not every sample it could not send, and
    // its return.
    const std::vector<std::string> lines = rig.logLines();
    std::string log;
    for (const std::string& line : lines)
        log += line + "\n";
    EXPECT_GE(test::linesContaining(lines, "[Chrony] No sample: " + socket), 1) << log;
    EXPECT_LE(test::linesContaining(lines, "[Chrony] No sample: " + socket), 2) << log;
    EXPECT_GE(test::linesContaining(lines, "[Chrony] Feeding " + socket + " again"), 1) << log;
    EXPECT_EQ(test::linesContaining(lines, "[Ntp] No server reads"), 1) << log;
    EXPECT_EQ(test::linesContaining(lines, "[Ntp] A server reads"), 1) << log;

    // After the restart chronyd selected the receiver by one way and found the other acceptable
    // ("#* JJY" and "#+ JJYS", or the other way round; "#-" when its combining left the twin out,
    // which it may do of two sources whose samples are the same, as a loaded machine showed).
    const auto bySocket = test::chronySource(sources, sourcestats, "JJY");
    const auto byMemory = test::chronySource(sources, sourcestats, "JJYS");
    ASSERT_TRUE(bySocket && byMemory) << sources << sourcestats;
    EXPECT_TRUE(bySocket->selected || byMemory->selected) << sources;
    EXPECT_TRUE(std::regex_search(sources, std::regex(R"((^|\n)#[*+-] JJY )"))) << sources;
    EXPECT_TRUE(std::regex_search(sources, std::regex(R"((^|\n)#[*+-] JJYS )"))) << sources;
    // The clock is 50 ppm slow against a receiver 50 ppm fast (chronyc's "Frequency" is how far
    // the system clock would be wrong without chronyd: slow when the true time runs ahead).
    std::smatch frequency;
    ASSERT_TRUE(std::regex_search(tracking, frequency,
                                  std::regex(R"(Frequency\s*:\s*([0-9.]+) ppm (slow|fast))")))
        << tracking;
    EXPECT_EQ(frequency[2], "slow") << tracking;
    // chronyd's own estimate from about 80 s of samples since its restart: on a busy machine,
    // where a few samples are a millisecond off, it was 4 ppm off once (its skew then 34 ppm),
    // and 13 ppm once when its statistics held only the last 15 s. The samples themselves are
    // checked against the true offset below; this only shows chronyd drew the drift from them.
    EXPECT_NEAR(std::stod(frequency[1]), DriftPpm, 20.0) << tracking;

    // What chronyd received each way: the receiver's true offset every time, nothing during the
    // faults (the run under way when they began may still have read the receiver sound), and
    // samples again after its restart and after the faults.
    const std::string refclocks = test::readFile(dir + "/refclocks.log");
    for (const std::string refid : {"JJY", "JJYS"}) {
        SCOPED_TRACE(refid);
        const std::vector<test::ServerSample> samples =
            test::chronyRefclockSamples(refclocks, refid);
        int duringFaults = 0;
        int afterRestart = 0;
        int afterFaults = 0;
        double worst = 0.0;
        for (const test::ServerSample& s : samples) {
            const double error = s.offsetSeconds - rig.receiver.receiverOffsetAt(s.unixNs);
            EXPECT_NEAR(error, 0.0, 0.02);
            worst = std::max(worst, std::fabs(error));
            if (s.unixNs > faults.beginNs + 8'000'000'000 && s.unixNs < faults.endNs)
                ++duringFaults;
            if (s.unixNs > restarted && s.unixNs < faults.beginNs) ++afterRestart;
            if (s.unixNs > faults.endNs) ++afterFaults;
        }
        EXPECT_EQ(duringFaults, 0);
        EXPECT_GE(afterRestart, 4);
        EXPECT_GT(afterFaults, 5);
        std::cout << "chronyd received " << samples.size() << " samples as " << refid
                  << ", at most " << worst * 1e3 << " ms off the receiver's true offset\n";
    }
    std::cout << frequency[0] << "\n" << sourcestats;
}

} // namespace
} // namespace tavrine
