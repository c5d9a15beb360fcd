// The feed against a real chronyd: Debian's chrony package unpacked by scripts/fetch-chrony.sh,
// run with -x (it never adjusts the clock), without the right to set the clock, and with a
// private configuration in a temporary folder. The simulated receiver's clock runs 50 ppm fast;
// tavrine-sync-sim feeds chronyd for about 95 s of one-second polls, with a stretch of receiver
// faults in the middle.
#include "tests/cli/ChildProcess.h"
#include "tests/cli/CommandRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/WithoutClockRight.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::CommandRig;

constexpr double DriftPpm = 50.0;

std::string chronyFolder() {
    const char* folder = std::getenv("TAVRINE_CHRONY_DIR");
    return folder && *folder ? folder : TAVRINE_DEFAULT_CHRONY_DIR;
}

// `program` and `arguments` as run here: as root without the right to set the clock (an
// ordinary user never has it), and at a real-time priority where this user may give one, as
// the README advises for a busy machine and the systemd unit does.
std::vector<std::string> commandLine(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     bool realtime = false) {
    std::vector<std::string> line = test::withoutClockRight({});
    rlimit rtprio{};
    if (realtime &&
        (::geteuid() == 0 || (::getrlimit(RLIMIT_RTPRIO, &rtprio) == 0 && rtprio.rlim_cur >= 10)))
        line.insert(line.end(), {"/usr/bin/chrt", "-f", "10"});
    line.push_back(program);
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

std::unique_ptr<ChildProcess> start(const std::vector<std::string>& line,
                                    const std::string& folder) {
    return std::make_unique<ChildProcess>(line.front(),
                                          std::vector<std::string>(line.begin() + 1, line.end()),
                                          std::vector<std::string>{}, folder);
}

struct RawSample {
    std::int64_t unixNs = 0;
    double offsetSeconds = 0.0;
};

// The raw samples of chronyd's refclocks.log: "YYYY-MM-DD hh:mm:ss.uuuuuu JJY <n> N 0 <raw
// offset> ..." (UTC; filtered samples have "-" for the number and are left out).
std::vector<RawSample> rawSamples(const std::string& logFile) {
    std::vector<RawSample> samples;
    std::istringstream lines(test::readFile(logFile));
    const std::regex raw(
        R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{6}) JJY +\d+ \S+ \S+ +(\S+) .*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, raw)) continue;
        std::tm tm{};
        tm.tm_year = std::stoi(m[1]) - 1900;
        tm.tm_mon = std::stoi(m[2]) - 1;
        tm.tm_mday = std::stoi(m[3]);
        tm.tm_hour = std::stoi(m[4]);
        tm.tm_min = std::stoi(m[5]);
        tm.tm_sec = std::stoi(m[6]);
        samples.push_back(
            {static_cast<std::int64_t>(timegm(&tm)) * 1'000'000'000 + std::stoll(m[7]) * 1000,
             std::stod(m[8])});
    }
    return samples;
}

std::int64_t realNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TEST(ChronydFeed, ChronydSelectsTheReceiverAndFindsItsDriftWhileFaultsOnlyMissSamples) {
    const std::string chronyd = chronyFolder() + "/usr/sbin/chronyd";
    const std::string chronyc = chronyFolder() + "/usr/bin/chronyc";
    if (!std::filesystem::exists(chronyd) || !std::filesystem::exists(chronyc)) {
        const std::string why = "no chronyd in " + chronyFolder() + " (scripts/fetch-chrony.sh " +
                                chronyFolder() + " gets it)";
        if (std::getenv("TAVRINE_REQUIRE_CHRONYD")) FAIL() << why;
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
    const std::string socket = dir + "/tavrine.sock";
    const std::string control = dir + "/chronyd.sock";
    // chronyd 4.3 as an ordinary user needs -U; either way it looks its user up by name, and
    // its default user comes only with the installed package.
    const bool root = ::geteuid() == 0;
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    test::writeFile(dir + "/chrony.conf", "refclock SOCK " + socket +
                                              " refid JJY poll 0 filter 1 precision 1e-4\n"
                                              "bindcmdaddress " +
                                              control + "\ncmdport 0\nport 0\n" + "user " +
                                              self->pw_name + "\n" + "driftfile " + dir +
                                              "/drift\npidfile " + dir + "/chronyd.pid\nlogdir " +
                                              dir + "\nlog refclocks\n");
    std::vector<std::string> daemonArguments = {"-x", "-d", "-f", dir + "/chrony.conf"};
    if (!root) daemonArguments.push_back("-U");
    auto daemon = start(commandLine(chronyd, daemonArguments), dir);
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(socket)) << test::readFile(dir + "/child0.err");

    auto feed = start(commandLine(test::simulatedCommandPath(),
                                  {"--config", rig.settingsFile, "--log-dir", rig.logFolder,
                                   "--chrony-socket", socket, "--interval", "1"},
                                  true),
                      dir);
    std::this_thread::sleep_for(40s);

    // The receiver loses the signal, then its time replies come garbled: of the form or not,
    // no reading may reach chronyd.
    const std::int64_t faultsBegin = realNowNs();
    sim::ReceiverBehaviour lost = fast;
    lost.statusLines = {"JJY receiving"};
    rig.receiver.setBehaviour(lost);
    std::this_thread::sleep_for(6s);
    sim::ReceiverBehaviour garbled = fast;
    garbled.faults = {{.command = "STIM", .occurrence = 0, .kind = sim::ReplyFaultKind::Garbled}};
    rig.receiver.setBehaviour(garbled);
    std::this_thread::sleep_for(7s);
    const std::int64_t faultsEnd = realNowNs();
    rig.receiver.setBehaviour(fast);
    std::this_thread::sleep_for(40s);

    auto ask = [&](const std::string& what) {
        ChildProcess query(chronyc, {"-n", "-h", control, what}, {}, dir);
        return query.wait(std::chrono::seconds(10)).out;
    };
    const std::string sources = ask("sources");
    const std::string tracking = ask("tracking");
    const std::string sourcestats = ask("sourcestats");
    feed->signal(SIGTERM);
    EXPECT_EQ(feed->wait(std::chrono::seconds(15)).exitStatus, 0);
    daemon->signal(SIGTERM);
    daemon->wait(std::chrono::seconds(15));

    // chronyd selected the receiver: "#* JJY ...".
    EXPECT_TRUE(std::regex_search(sources, std::regex(R"((^|\n)#\* JJY )"))) << sources;
    // The clock is 50 ppm slow against a receiver 50 ppm fast (chronyc's "Frequency" is how far
    // the system clock would be wrong without chronyd: slow when the true time runs ahead).
    std::smatch frequency;
    ASSERT_TRUE(std::regex_search(tracking, frequency,
                                  std::regex(R"(Frequency\s*:\s*([0-9.]+) ppm (slow|fast))")))
        << tracking;
    EXPECT_EQ(frequency[2], "slow") << tracking;
    // chronyd's own estimate from about 80 s of samples: on a busy machine, where a few samples
    // are a millisecond off, it was 4 ppm off once (its skew then 34 ppm). The samples themselves
    // are checked against the true offset below; this only shows chronyd drew the drift from them.
    EXPECT_NEAR(std::stod(frequency[1]), DriftPpm, 10.0) << tracking;

    // What chronyd received: the receiver's true offset every time, nothing during the faults
    // (the run under way when they began may still have read the receiver sound).
    const std::vector<RawSample> samples = rawSamples(dir + "/refclocks.log");
    EXPECT_GE(samples.size(), 15u);
    int duringFaults = 0;
    double worst = 0.0;
    for (const RawSample& s : samples) {
        const double error = s.offsetSeconds - rig.receiver.receiverOffsetAt(s.unixNs);
        EXPECT_NEAR(error, 0.0, 0.02);
        worst = std::max(worst, std::fabs(error));
        if (s.unixNs > faultsBegin + 4'000'000'000 && s.unixNs < faultsEnd) ++duringFaults;
    }
    EXPECT_EQ(duringFaults, 0);
    EXPECT_GT(std::count_if(samples.begin(), samples.end(),
                            [&](const RawSample& s) { return s.unixNs > faultsEnd; }),
              5);
    std::cout << "chronyd received " << samples.size() << " samples, at most " << worst * 1e3
              << " ms off the receiver's true offset; " << frequency[0] << "\n"
              << sourcestats;
}

} // namespace
} // namespace tavrine
