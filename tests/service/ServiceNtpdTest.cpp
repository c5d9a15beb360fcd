// The service and a real ntpd in the order the ntpsec drop-in gives them: ntpd started as soon as
// the service is ready finds the segment the service made and takes the receiver's samples from
// it. ntpsec from Debian's package, unpacked by scripts/fetch-server.sh into the build folder (or
// $TAVRINE_NTPSEC_DIR), with a private configuration that cannot discipline the clock, without
// the right to set it, both programs in private IPC and network namespaces of their own.
#include "tests/service/ServiceRig.h"

#include "tests/cli/CommandRig.h"
#include "tests/support/TimeServers.h"
#include "tests/support/WithoutClockRight.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
#include <thread>

namespace tavrine::test {
namespace {

using namespace std::chrono_literals;

std::string ntpsecFolder() {
    // The build folder's, beside the service's own folder in it.
    const std::filesystem::path build =
        std::filesystem::path(simulatedServicePath()).parent_path().parent_path();
    return serverFolder("TAVRINE_NTPSEC_DIR", (build / "ntpsec").string());
}

TEST(ServiceNtpd, NtpdStartedOnceTheServiceIsReadyReadsTheServicesSegment) {
    const std::string ntpsec = ntpsecFolder();
    const bool required = std::getenv("TAVRINE_REQUIRE_NTPSEC") != nullptr;
    std::string missing = ntpqMissing();
    if (!std::filesystem::exists(ntpsec + "/usr/sbin/ntpd") ||
        !std::filesystem::exists(ntpsec + "/usr/bin/ntpq"))
        missing =
            "no ntpd in " + ntpsec + " (scripts/fetch-server.sh ntpsec " + ntpsec + " gets it)";
    if (!missing.empty()) {
        if (required) FAIL() << missing;
        GTEST_SKIP() << missing;
    }

    sim::ReceiverBehaviour boundary; // answers on its second boundaries
    boundary.clockOffsetSeconds = 0.25;
    ServiceRig rig(boundary);
    const std::string dir = rig.dir.path();
    PrivateNamespaces namespaces(true, dir);
    if (!namespaces.failure().empty()) {
        // Root always has them; an ordinary user only where user namespaces are allowed.
        if (required || ::geteuid() == 0) FAIL() << namespaces.failure();
        GTEST_SKIP() << namespaces.failure();
    }
    rig.launcher = namespaces.enter(withoutClockRight({}));
    rig.writeSettings(
        {"[Tavrine]", "COM=COM3", "NoAdjustTime=0", "[Ntp]", "ShmUnit=0", "Interval=1"});
    ASSERT_TRUE(rig.start());
    writeNtpConfig(dir, ntpRefclockLine(0, "JJY"));
    Process ntpd(namespaces.enter(ntpdLine(ntpsec, dir)), dir + "/ntpd");

    // The one segment there is the service's own, as it made it.
    const std::string segments =
        outputOf(namespaces.enter({"/usr/bin/ipcs", "-m", "-p"}), dir + "/ipcs-p") +
        outputOf(namespaces.enter({"/usr/bin/ipcs", "-m"}), dir + "/ipcs");
    EXPECT_TRUE(std::regex_search(
        segments, std::regex("\n0 +\\S+ +" + std::to_string(rig.service->pid()) + " ")))
        << segments;
    EXPECT_TRUE(std::regex_search(segments, std::regex("\n0x4e545030 +0 +\\S+ +600 +96 ")))
        << segments;

    std::string peers;
    std::optional<SourceReport> source;
    for (int i = 0; i < 60 && !(source && source->selected); ++i) {
        std::this_thread::sleep_for(2s);
        peers = outputOf(namespaces.enter(ntpqLine(ntpsec, {"-p"})), dir + "/ntpq");
        source = ntpSource(peers, 0);
    }
    ASSERT_TRUE(source && source->selected) << peers << ntpd.err() << ntpd.out();
    // ntpd's filter fills with the samples of the next polls.
    std::this_thread::sleep_for(20s);
    peers = outputOf(namespaces.enter(ntpqLine(ntpsec, {"-p"})), dir + "/ntpq");
    source = ntpSource(peers, 0);
    ASSERT_TRUE(source) << peers;
    EXPECT_NEAR(source->offsetSeconds, rig.receiver.receiverOffsetAt(realNowNs()), 0.005) << peers;
    ntpd.stop(SIGTERM, 15s);
    EXPECT_EQ(rig.stop().exitStatus, 0);

    std::size_t problems = 0;
    for (const std::string& line : logLinesIn(rig.logFolder))
        problems += line.find("[Ntp] No sample") != std::string::npos;
    EXPECT_EQ(problems, 0u);
    std::cout << "ntpd, its segment made by the service before ntpd started:\n" << peers;
}

} // namespace
} // namespace tavrine::test
