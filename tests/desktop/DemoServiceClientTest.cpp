// The demo window as the client of the simulated service (tavrined-sim against the receiver
// simulator; neither sets the machine's clock) on the test's X server: the window follows the
// service, its 時刻合せ makes the service run, and it runs nothing on its own. Its pictures are
// kept where TAVRINE_DESKTOP_PICTURES names a folder, for a person to look at.
#include "core/protocol/ServiceProtocol.h"
#include "core/system/LocalSocket.h"
#include "tests/desktop/ChildProcess.h"
#include "tests/desktop/XSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/WithoutClockRight.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::desktop;
using test::waitFor;
using test::withoutClockRight;

const std::string Title = "Tavrine [0.02a]";

class DemoAsServiceClient : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(logFolder_);
        // Runs take about two seconds: the receiver answers at once.
        test::writeFile(work_.file("tavrine.ini"), "[Tavrine]\r\nCOM=COM3\r\nInterval=60\r\n"
                                                   "NoAdjustTime=5\r\nTemperature=1\r\n"
                                                   "[Ports]\r\nCOM3=" +
                                                       receiver_.devicePath() + "\r\n");
        service_ = std::make_unique<test::ChildProcess>(
            withoutClockRight({TAVRINED_SIM_PATH, "--config", work_.file("tavrine.ini"),
                               "--log-dir", logFolder_, "--socket", socket_, "--foreground"}),
            test::Environment{{"TAVRINE_SIM_OFFSET", "-3.5"}}, work_.file("service-output.txt"));
        ASSERT_TRUE(service_->started());
        ASSERT_TRUE(waitFor([&] { return status().contains("service"); }, 15s))
            << test::readFile(work_.file("service-output.txt"));
    }

    void startDemo() {
        ::chmod(runtime_.path().c_str(), 0700);
        demo_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{TAVRINE_DEMO_PATH},
            test::Environment{{"XDG_RUNTIME_DIR", runtime_.path()},
                              {"TAVRINE_DEMO_SERVICE_SOCKET", socket_}},
            runtime_.file("demo-output.txt"));
        ASSERT_TRUE(demo_->started());
    }

    // The service's answer to a status request; an empty object when none came.
    Json status() const {
        LocalConnectResult connected = connectLocalSocket(socket_);
        if (!connected.connection) return Json::object();
        if (!connected.connection->send(R"({"request":"status"})"
                                        "\n",
                                        5s))
            return Json::object();
        const auto line = connected.connection->readLine(5s, 1024 * 1024);
        return line ? parseServiceReply(*line).value_or(Json::object()) : Json::object();
    }
    int serviceRuns() const {
        const Json reply = status();
        return reply.contains("service") ? reply["service"].value("runs", 0) : 0;
    }
    std::string serviceLog() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(logFolder_))
            all += test::readFile(e.path().string());
        return all;
    }
    static int countOf(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    bool demoKeptALog() const {
        for (const auto& e : std::filesystem::directory_iterator(runtime_.file("tavrine-demo")))
            if (e.path().extension() == ".log" || e.path().extension() == ".csv") return true;
        return false;
    }

    XID window() const { return desktop().topLevel(demo_->pid(), Title); }
    // The demo has dispatched everything sent to it so far.
    void caughtUp() {
        for (int round = 0; round < 2; ++round)
            ASSERT_TRUE(desktop().pingAnswered(window())) << "the demo does not answer";
        test::settle(300ms);
    }
    bool clickTimeSet() const {
        // 時刻合せ's middle, in the window's own coordinates.
        return desktop().xdotool(
            {"mousemove", "--window", std::to_string(window()), "132", "140", "click", "1"});
    }
    // Keeps a picture of the window, and of the screen around it with `around`, where
    // TAVRINE_DESKTOP_PICTURES names a folder.
    void keepPicture(const std::string& name, bool around = false) const {
        const char* folder = std::getenv("TAVRINE_DESKTOP_PICTURES");
        if (folder == nullptr || *folder == '\0') return;
        const test::XSession::Rect at = desktop().geometry(window());
        const QPixmap picture =
            around ? QGuiApplication::primaryScreen()->grabWindow(0, at.x - 20, at.y - 20,
                                                                  at.width + 300, at.height + 80)
                   : QGuiApplication::primaryScreen()->grabWindow(window());
        EXPECT_TRUE(picture.save(QString::fromStdString(std::string(folder) + "/" + name)));
    }

    test::TempDir work_;
    test::TempDir runtime_;
    const std::string logFolder_ = work_.file("log");
    const std::string socket_ = work_.file("tavrined.sock");
    sim::ReceiverSimulator receiver_{[] {
        sim::ReceiverBehaviour prompt;
        prompt.timeAtSecondBoundary = false;
        return prompt;
    }()};
    std::unique_ptr<test::ChildProcess> service_;
    std::unique_ptr<test::ChildProcess> demo_;
};

TEST_F(DemoAsServiceClient, FollowsTheServiceAndItsTimeSetMakesTheServiceRun) {
    // The service's own run at its start.
    ASSERT_TRUE(waitFor([&] { return countOf(serviceLog(), "[AdjustTime]") == 1; }, 30s))
        << serviceLog();
    const auto firstRun = std::chrono::steady_clock::now();
    startDemo();
    ASSERT_TRUE(waitFor([&] { return window() != 0 && desktop().isViewable(window()); }, 15s))
        << test::readFile(runtime_.file("demo-output.txt"));
    caughtUp();
    keepPicture("service-client-following.png");
    // The interval's tip over the locked control.
    ASSERT_TRUE(desktop().xdotool(
        {"mousemove", "--window", std::to_string(window()), "25", "18", "sleep", "1.5"}));
    keepPicture("service-client-tip.png", true);

    // The service takes one run in 10 s: a click before is refused as busy, in the status bar.
    ASSERT_TRUE(clickTimeSet());
    caughtUp();
    keepPicture("service-client-busy.png");
    test::settle(std::chrono::duration_cast<std::chrono::milliseconds>(
        firstRun + 11s - std::chrono::steady_clock::now()));
    const int runsBefore = serviceRuns();
    const int adjustedBefore = countOf(serviceLog(), "[AdjustTime]");
    ASSERT_TRUE(clickTimeSet());
    // A click lost on the way is given once more.
    if (!waitFor([&] { return serviceRuns() > runsBefore; }, 15s)) {
        ASSERT_TRUE(clickTimeSet());
    }
    ASSERT_TRUE(waitFor([&] { return serviceRuns() > runsBefore; }, 15s)) << serviceLog();
    EXPECT_TRUE(
        waitFor([&] { return countOf(serviceLog(), "[AdjustTime]") > adjustedBefore; }, 15s))
        << serviceLog();
    const Json reply = status();
    ASSERT_TRUE(reply.contains("lastRun") && reply["lastRun"].is_object()) << reply.dump();
    EXPECT_EQ(reply["lastRun"].value("status", "").rfind("AdjustTime", 0), 0u) << reply.dump();
    caughtUp();
    keepPicture("service-client-after-run.png");

    EXPECT_FALSE(demoKeptALog()) << "the window ran nothing of its own";
    desktop().requestClose(window());
    const auto code = demo_->waitExit(15s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

} // namespace
} // namespace tavrine
