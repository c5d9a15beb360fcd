// tavrine-sync --service: the command as the service's client, its output and exit statuses.
#include "tests/service/ServiceRig.h"

#include "core/report/ExitStatus.h"
#include "service/ServiceState.h"
#include "tests/cli/CommandRig.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <regex>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

// Runs a command to its end against the rig's service. `prefix` goes before `arguments` and
// `--socket` comes last, so a launcher can be `program` with the real command inside its prefix:
// setpriv, its options, the command's path, `--service status`, `--socket` and the path.
ChildResult command(const ServiceRig& rig, const std::vector<std::string>& arguments,
                    const std::string& program = TAVRINE_SYNC_SIM_PATH,
                    std::vector<std::string> prefix = {}) {
    prefix.insert(prefix.end(), arguments.begin(), arguments.end());
    prefix.insert(prefix.end(), {"--socket", rig.socketPath});
    return ChildProcess(program, prefix, {}, rig.dir.path()).wait(180s);
}

// Keeps the order in which the object yields its members, so comparing the result with a list
// checks their order as well as their names.
std::vector<std::string> memberNames(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [name, value] : object.items())
        names.push_back(name);
    return names;
}

TEST(ServiceCommand, StatusSyncHistoryAndWatchWithTheCommandsOwnFormsAndExitStatuses) {
    // The receiver and the service's clock at noon whatever the hour: a run around midnight
    // takes longer, and the busy check below wants a sync asked within 10 s of the last's start.
    const double noon = secondsToLocalNoon();
    sim::ReceiverBehaviour atNoon = promptReceiver();
    atNoon.clockOffsetSeconds = noon;
    ServiceRig rig(atNoon);
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    // Both clocks are moved by `noon`, so the 42.5 s between them stays and the first run has
    // something to adjust.
    ASSERT_TRUE(rig.start({"TAVRINE_SIM_OFFSET=" + std::to_string(noon - 42.5)}));
    // The run at the start counts for the spacing too: without this wait the sync below could be
    // answered busy. It also gives that run time to end before the status is asked for its result.
    std::this_thread::sleep_for(std::chrono::nanoseconds(MinSyncSpacingNs));

    const ChildResult status = command(rig, {"--service", "status"});
    EXPECT_EQ(status.exitStatus, 0) << status.err;
    EXPECT_NE(status.out.find("sets the clock from COM3 (" + rig.receiver.devicePath() + ")"),
              std::string::npos)
        << status.out;
    EXPECT_NE(status.out.find("Last run:    AdjustTime "), std::string::npos) << status.out;

    // A watcher started before the run sees it as it finishes.
    ChildProcess watcher(TAVRINE_SYNC_SIM_PATH,
                         {"--service", "watch", "--json", "--socket", rig.socketPath}, {},
                         rig.dir.path());
    // Nothing here tells when the watcher has connected, so it gets half a second before the run
    // it must see.
    std::this_thread::sleep_for(500ms);
    const ChildResult synced = command(rig, {"--service", "sync", "--json"});
    EXPECT_EQ(synced.exitStatus, 0) << synced.err;
    const Json run = Json::parse(synced.out);
    // The members and words of tavrine-sync --json, in its order.
    EXPECT_EQ(memberNames(run), (std::vector<std::string>{
                                    "outcome", "exitStatus", "query", "port", "device", "line",
                                    "noAdjustMinutes", "radioTime", "pcTime", "differenceSeconds",
                                    "adjustmentSeconds", "clockSet", "status", "clockStatus",
                                    "temperature", "error", "receiverKind", "precisionSeconds"}));
    EXPECT_EQ(run["outcome"], "adjusted");
    // Looked for in the raw text, since a parsed number no longer shows its zeros: 0.100000 would
    // read as 0.1. The comma after the six digits rules out a seventh.
    EXPECT_TRUE(std::regex_search(synced.out, std::regex(R"("adjustmentSeconds":-?\d+\.\d{6},)")))
        << "six decimals, as the command writes them: " << synced.out;

    // Must follow the sync closely; a slow step put between them could outlast the spacing and let
    // this one run.
    const ChildResult busy = command(rig, {"--service", "sync"});
    EXPECT_EQ(busy.exitStatus, ExitServiceBusy);
    EXPECT_NE(busy.err.find("busy"), std::string::npos);

    const ChildResult history = command(rig, {"--service", "history"});
    EXPECT_EQ(history.exitStatus, 0);
    // The run at the start and the sync make two; the busy request added none.
    EXPECT_NE(history.out.find("Runs: 2 from"), std::string::npos) << history.out;

    // The watcher is ended by a signal, and its output is collected only then.
    watcher.signal(SIGTERM);
    const ChildResult watched = watcher.wait();
    // Only the first line is parsed, as each event is a JSON text of its own.
    EXPECT_EQ(Json::parse(watched.out.substr(0, watched.out.find('\n'))), run);
    rig.stop();

    const ChildResult gone = command(rig, {"--service", "status"});
    EXPECT_EQ(gone.exitStatus, ExitServiceUnavailable);
    EXPECT_NE(gone.err.find("is tavrined running?"), std::string::npos) << gone.err;
}

TEST(ServiceCommand, AUserOutsideTheGroupIsToldSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to try other users";
    ServiceRig rig;
    rig.writeSettings({"[Tavrine]", "COM=COM3", "Interval=60"});
    ASSERT_TRUE(rig.start());
    ::chmod(rig.dir.path().c_str(), 0755);
    // Without `--clear-groups` the process would keep root's supplementary groups, and the
    // service, run by root here, may count one of them as its own.
    const std::vector<std::string> asNobody{"--reuid=65534", "--regid=65534", "--clear-groups",
                                            TAVRINE_SYNC_SIM_PATH};
    // The directory can be entered by now, so it is the socket that turns this user away.
    const ChildResult denied = command(rig, {"--service", "status"}, "/usr/bin/setpriv", asNobody);
    EXPECT_EQ(denied.exitStatus, ExitServiceRefused) << denied.err;
    EXPECT_NE(denied.err.find("group tavrine"), std::string::npos) << denied.err;

    ::chmod(rig.socketPath.c_str(), 0666);
    // With the spacing past, busy cannot be the answer in place of forbidden.
    std::this_thread::sleep_for(std::chrono::nanoseconds(MinSyncSpacingNs));
    const ChildResult forbidden = command(rig, {"--service", "sync"}, "/usr/bin/setpriv", asNobody);
    EXPECT_EQ(forbidden.exitStatus, ExitServiceRefused) << forbidden.err;
    // Both refusals share one exit status; the text shows that this one came from the service,
    // after a connection that succeeded.
    EXPECT_NE(forbidden.err.find("forbidden"), std::string::npos) << forbidden.err;
    rig.stop();
}

} // namespace
} // namespace tavrine::test
