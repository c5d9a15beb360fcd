// What tavrined-sim says when its own files let it down: a log that cannot be written, a
// metrics file with a link planted in its place. Where an administrator looks: the journal (the
// service's standard error), its status and its metrics; once, not at every run.
#include "tests/service/ServiceRig.h"

#include "service/ServiceState.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

// Lines of `text` that match `pattern` (without their line end).
int linesMatching(const std::string& text, const std::string& pattern) {
    const std::regex line(pattern);
    std::istringstream lines(text);
    int count = 0;
    for (std::string each; std::getline(lines, each);)
        if (std::regex_match(each, line)) ++count;
    return count;
}

// A file size limit stands for a full disk: every record of the day's log fails, the first
// half-way. The service lives on, says so, and says when the log takes records again.
TEST(ServiceLog, ALogThatCannotBeWrittenIsSaidInTheJournalStatusAndMetrics) {
    if (!std::filesystem::exists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit";
    ServiceRig rig;
    const std::string metrics = rig.dir.file("tavrine.prom");
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60", "[Service]", "Metrics=" + metrics});
    constexpr std::size_t Limit = 8192; // far above what the service writes elsewhere
    const auto logs = dayLogsNow(rig.logFolder + "/tavrine", 0s);
    for (const std::string& log : logs)
        writeFile(log, wholeLogLines(Limit - 5));
    rig.launcher = {"/usr/bin/prlimit", "--fsize=" + std::to_string(Limit), "--"};
    ASSERT_TRUE(rig.start()) << "ended by the limit? " << rig.stop().err;
    ASSERT_TRUE(rig.awaitNotification("last: ", 60s)); // the first run has finished

    const Json status = rig.request(R"({"request":"status"})");
    const Json& problem = status["service"]["logProblem"];
    ASSERT_TRUE(problem.is_string()) << status.dump();
    const std::string text = problem.get<std::string>();
    EXPECT_TRUE(std::regex_match(text, std::regex(".*/tavrine\\d{6}\\.log: write: File too large")))
        << text;
    const std::string prom = readFile(metrics);
    std::smatch counted;
    ASSERT_TRUE(
        std::regex_search(prom, counted, std::regex("\ntavrine_log_write_failures_total (\\d+)")))
        << prom;
    EXPECT_GE(std::stoi(counted[1].str()), 2) << "the start's record and the run's";

    // Room again: the next record (the settings read again) is written, and the status says so.
    for (const std::string& log : logs)
        writeFile(log, "");
    rig.service->signal(SIGHUP);
    ASSERT_TRUE(rig.awaitNotification("READY=1", 30s));
    EXPECT_TRUE(rig.request(R"({"request":"status"})")["service"]["logProblem"].is_null());

    const ChildResult ended = rig.stop();
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_EQ(linesMatching(ended.err, "tavrined: log not written \\(\\d+ events?\\): .*: write: "
                                       "File too large"),
              1)
        << ended.err;
    EXPECT_EQ(linesMatching(ended.err, "tavrined: log written again"), 1) << ended.err;
}

// Whoever may write into the collector's folder planted a link to the service's log of the day.
TEST(ServiceLog, AMetricsFileLinkIsRefusedAndSaidOnceNotAtEveryRun) {
    ServiceRig rig;
    const std::string metrics = rig.dir.file("tavrine.prom");
    const std::string victim = rig.dir.file("victim.log");
    writeFile(victim, "keep\r");
    ASSERT_EQ(::symlink(victim.c_str(), metrics.c_str()), 0);
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60", "[Service]", "Metrics=" + metrics});
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.awaitNotification("last: ", 60s));
    std::this_thread::sleep_for(std::chrono::nanoseconds(MinSyncSpacingNs));
    const Json second = rig.request(R"({"request":"sync"})");
    EXPECT_EQ(second.value("reply", ""), "sync") << second.dump();

    const ChildResult ended = rig.stop();
    EXPECT_EQ(linesMatching(ended.err, "tavrined: " + metrics +
                                           ": a symbolic link stands there, and is never "
                                           "followed"),
              1)
        << ended.err;
    EXPECT_EQ(readFile(victim), "keep\r");
    EXPECT_TRUE(std::filesystem::is_symlink(metrics));
}

} // namespace
} // namespace tavrine::test
