// The command under the user's own settings: every locale reads the receiver's fixed-form
// replies and keeps the CSV columns, and a receiver in Japan time sets a PC in any zone right,
// also around a change of daylight saving and around midnight.
#include "tests/cli/CommandRig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace tavrine {
namespace {

// Locales compiled once into a folder of the tests' own (LOCPATH), as a user's machine has them.
class SyncCommandLocaleZone : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        locales = std::make_unique<test::TempDir>();
        for (const char* name : {"en_US", "en_GB", "de_DE", "ja_JP"}) {
            const std::string command = std::string("localedef -i ") + name + " -f UTF-8 " +
                                        locales->path() + "/" + name + ".UTF-8 2>/dev/null";
            if (std::system(command.c_str()) != 0) missing += std::string(" ") + name;
        }
    }
    static void TearDownTestSuite() { locales.reset(); }
    static std::unique_ptr<test::TempDir> locales;
    static std::string missing;
};
std::unique_ptr<test::TempDir> SyncCommandLocaleZone::locales;
std::string SyncCommandLocaleZone::missing;

double nowUnixSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Case {
    const char* locale;
    const char* zone;
    long long atUnix = 0; // the true time of the run (0: now)
    const char* name = "";
};

TEST_F(SyncCommandLocaleZone, JapanTimeReceiverAdjustsEveryLocaleAndZone) {
    ASSERT_TRUE(missing.empty()) << "localedef could not build:" << missing;
    const Case cases[] = {
        {"C", "UTC"},
        {"en_US.UTF-8", "UTC"},
        {"en_GB.UTF-8", "UTC"},
        {"de_DE.UTF-8", "UTC"},
        {"ja_JP.UTF-8", "UTC"},
        {"en_US.UTF-8", "Asia/Tokyo"},
        {"de_DE.UTF-8", "Europe/Berlin"},
        {"C", "Europe/Berlin", 1774745880, "two minutes before summer time"},
        {"C", "Europe/Berlin", 1774746120, "two minutes into summer time"},
        {"de_DE.UTF-8", "Europe/Berlin", 1792888800, "the repeated hour, first time"},
        {"de_DE.UTF-8", "Europe/Berlin", 1792892400, "the repeated hour, second time"},
        // The run's second is added while the PC's summer time ends: on the UTC line.
        {"C", "Europe/Berlin", 1792889993, "summer time ends during the run"},
        {"de_DE.UTF-8", "Europe/Berlin", 1792889994, "summer time ends a second later"},
        {"en_US.UTF-8", "America/New_York", 1793512793, "summer time ends in New York"},
        {"C", "UTC", 1797346795, "midnight in Japan"},
        {"ja_JP.UTF-8", "Europe/Berlin", 1797375598, "midnight in Berlin"},
    };
    struct Running {
        const Case* c;
        std::unique_ptr<test::CommandRig> rig;
        std::unique_ptr<test::ChildProcess> child;
    };
    std::vector<Running> running;
    for (const Case& c : cases) {
        sim::ReceiverBehaviour japan;
        japan.utcOffsetSeconds = 9 * 3600;
        const double offset = c.atUnix ? static_cast<double>(c.atUnix) - nowUnixSeconds() : 0.0;
        japan.clockOffsetSeconds = offset;
        auto rig = std::make_unique<test::CommandRig>(japan);
        rig->writeSettings({"COM=COM3", "CSVlog=1", "[Receiver]", "TimeZone=Asia/Tokyo"});
        std::ostringstream pcOffset;
        pcOffset.precision(17);
        pcOffset << offset - 30;
        auto child = rig->start(
            {"--json"}, {"LOCPATH=" + locales->path(), std::string("LC_ALL=") + c.locale,
                         std::string("TZ=") + c.zone, "TAVRINE_SIM_OFFSET=" + pcOffset.str()});
        running.push_back({&c, std::move(rig), std::move(child)});
    }
    for (auto& r : running) {
        SCOPED_TRACE(std::string(r.c->locale) + " " + r.c->zone + " " + r.c->name);
        const test::ChildResult result = r.child->wait();
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        ASSERT_TRUE(nlohmann::json::accept(result.out)) << result.out;
        auto json = nlohmann::json::parse(result.out);
        EXPECT_EQ(json["outcome"], "adjusted");
        EXPECT_NEAR(json["adjustmentSeconds"].get<double>(), 30.0, 0.1);
        const auto rows = r.rig->logLines();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), ','), 3) << rows[0];
    }
}

} // namespace
} // namespace tavrine
