// The window and its tray icon together, in the demo program (simulated receiver and simulated
// PC clock: the machine's clock is never touched) run as a child on the test's X server.
#include "tests/desktop/ChildProcess.h"
#include "tests/desktop/XSession.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>

#include <csignal>

#include <filesystem>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::desktop;
using test::waitFor;

const std::string Title = "Tavrine [0.02a]";
// The demo's receiver tells this machine's time: its first run takes up to half a minute when
// it meets the receiver's midnight, a few seconds otherwise.
constexpr auto FirstRunEnds = 45s;

class DemoWithTray : public ::testing::Test {
protected:
    // Starts the demo with its settings file holding `settings`, in a folder of its own; a
    // read-only file refuses every write.
    void startDemo(const std::string& settings, bool readOnly = false) {
        ::chmod(runtime_.path().c_str(), 0700);
        ::mkdir(runtime_.file("tavrine-demo").c_str(), 0700);
        test::writeFile(runtime_.file("tavrine-demo/tavrine-demo.ini"), settings);
        if (readOnly) ::chmod(runtime_.file("tavrine-demo/tavrine-demo.ini").c_str(), 0444);
        demo_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{TAVRINE_DEMO_PATH},
            test::Environment{{"XDG_RUNTIME_DIR", runtime_.path()}},
            runtime_.file("demo-output.txt"));
        ASSERT_TRUE(demo_->started());
    }
    int pid() const { return demo_->pid(); }
    XID icon() const { return desktop().trayIconOf(pid()); }
    XID window() const { return desktop().topLevel(pid(), Title); }
    bool windowShown() const { return window() != 0 && desktop().isViewable(window()); }
    bool windowHidden() const { return window() == 0 || !desktop().isViewable(window()); }
    bool windowFocused() const { return window() != 0 && desktop().focusWindow() == window(); }
    // The window and the icon are both there (the run at start-up included).
    void waitForWindowAndIcon() {
        ASSERT_TRUE(waitFor([&] { return windowShown() && icon() != 0; }, 15s));
    }
    // The demo has dispatched everything sent to it so far (twice round, for what its handlers
    // post in turn), and a short quiet period has passed: time for a check that nothing happened.
    void caughtUp() {
        const XID target = window() != 0 ? window() : icon();
        ASSERT_NE(target, 0u);
        for (int round = 0; round < 2; ++round)
            ASSERT_TRUE(desktop().pingAnswered(target)) << "the demo does not answer";
        test::settle(200ms);
    }
    void minimise() {
        ASSERT_TRUE(desktop().xdotool({"windowminimize", std::to_string(window())}));
    }
    std::string log() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(runtime_.file("tavrine-demo")))
            if (e.path().extension() == ".log") all += test::readFile(e.path().string());
        return all;
    }

    test::TempDir runtime_;
    std::unique_ptr<test::ChildProcess> demo_;
};

TEST_F(DemoWithTray, MinimisingHidesTheWindowAndAClickOnTheIconBringsItBackFocused) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nRun=0\r\n");
    waitForWindowAndIcon();

    for (int clicks : {1, 2}) { // a left click, then a double click
        minimise();
        ASSERT_TRUE(waitFor([&] { return windowHidden(); }, 5s)) << clicks << " click(s)";
        EXPECT_EQ(desktop().wmState(window()), 0) << "hidden, not left in the task bar";
        ASSERT_TRUE(desktop().click(icon(), 1, clicks));
        EXPECT_TRUE(waitFor([&] { return windowShown() && windowFocused(); }, 5s));
        EXPECT_EQ(desktop().wmState(window()), 1) << "restored";
    }
}

TEST_F(DemoWithTray, ARightClickOnTheIconDoesNothing) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nRun=0\r\n");
    waitForWindowAndIcon();
    minimise();
    ASSERT_TRUE(waitFor([&] { return windowHidden(); }, 5s));
    ASSERT_TRUE(desktop().click(icon(), 3));
    caughtUp();
    EXPECT_TRUE(desktop().viewableTopLevels(pid()).empty()) << "no window and no menu";
}

// A click while the window shows only brings it to the front: it is not shown a second time.
TEST_F(DemoWithTray, AClickWhileTheWindowShowsOnlyFocusesIt) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nRun=0\r\n");
    waitForWindowAndIcon();
    desktop().watchMaps(window());
    ASSERT_TRUE(desktop().xdotool({"windowfocus", "--sync", std::to_string(icon())}));
    ASSERT_FALSE(windowFocused());
    ASSERT_TRUE(desktop().click(icon(), 1));
    EXPECT_TRUE(waitFor([&] { return windowFocused(); }, 5s));
    EXPECT_EQ(desktop().mapsSinceWatch(window()), 0);
}

TEST_F(DemoWithTray, StartingOnlineShowsOnlyTheIconUntilItIsClicked) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nRun=1\r\n");
    ASSERT_TRUE(waitFor([&] { return icon() != 0; }, 15s));
    // Start-up decides about the window right after the first run.
    ASSERT_TRUE(
        waitFor([&] { return log().find("[AdjustTime]") != std::string::npos; }, FirstRunEnds));
    caughtUp();
    EXPECT_TRUE(windowHidden());
    ASSERT_TRUE(desktop().click(icon(), 1));
    EXPECT_TRUE(waitFor([&] { return windowShown() && windowFocused(); }, 5s));
}

TEST_F(DemoWithTray, ClosingTheWindowLeavesNoIconBehind) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nRun=0\r\n");
    waitForWindowAndIcon();
    desktop().requestClose(window());
    auto code = demo_->waitExit(15s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(waitFor([&] { return desktop().trayIcons().empty(); }, 3s));
}

TEST_F(DemoWithTray, TerminationShutsDownAsTheCloseBoxDoes) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nRun=0\r\n");
    waitForWindowAndIcon();
    ASSERT_EQ(::kill(pid(), SIGTERM), 0);
    auto code = demo_->waitExit(15s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_NE(log().find("] Exit Program\r\n"), std::string::npos) << log();
    EXPECT_TRUE(waitFor([&] { return desktop().trayIcons().empty(); }, 3s));
}

// The loading writes the interval it read back, and the read-only file refuses it: the error
// box shows before the window. A kill then must not leave the box on screen with nothing
// behind it.
TEST_F(DemoWithTray, TerminationWhileAnErrorBoxShowsEndsTheProgram) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nInterval=5\r\n", true);
    ASSERT_TRUE(waitFor(
        [&] {
            const XID box = desktop().topLevel(pid(), "Tavrine");
            return box != 0 && desktop().isViewable(box);
        },
        15s))
        << "no error box";
    ASSERT_EQ(::kill(pid(), SIGTERM), 0);
    auto code = demo_->waitExit(10s);
    ASSERT_TRUE(code.has_value()) << "still running with its error box";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(waitFor([&] { return desktop().trayIcons().empty(); }, 3s));
}

// Without a notification area a hidden window could never be reached again, so it shows.
TEST_F(DemoWithTray, WithoutANotificationAreaTheWindowStaysReachable) {
    desktop().stopTray();
    startDemo("[Tavrine]\r\nRun=1\r\n");
    ASSERT_TRUE(waitFor([&] { return log().find("ON Line") != std::string::npos; }, 15s));
    EXPECT_TRUE(waitFor([&] { return windowShown(); }, FirstRunEnds)) << "start-up did not hide it";

    minimise();
    ASSERT_TRUE(waitFor([&] { return desktop().wmState(window()) == 3; }, 5s));
    caughtUp();
    EXPECT_EQ(desktop().wmState(window()), 3) << "minimised in the task bar, not withdrawn";

    desktop().startTray();
    EXPECT_TRUE(waitFor([&] { return icon() != 0; }, 6s)) << "the icon comes with the tray";
    ASSERT_TRUE(desktop().click(icon(), 1));
    EXPECT_TRUE(waitFor([&] { return windowShown() && windowFocused(); }, 5s));
}

// The notification area restarts while the window is in it: the window shows, and the icon
// returns with the new notification area.
TEST_F(DemoWithTray, ANotificationAreaThatRestartsNeverStrandsTheWindow) {
    desktop().startTray();
    startDemo("[Tavrine]\r\nRun=0\r\n");
    waitForWindowAndIcon();
    minimise();
    ASSERT_TRUE(waitFor([&] { return windowHidden(); }, 5s));

    desktop().stopTray();
    EXPECT_TRUE(waitFor([&] { return windowShown(); }, 6s));
    desktop().startTray();
    ASSERT_TRUE(waitFor([&] { return icon() != 0; }, 6s));

    minimise();
    ASSERT_TRUE(waitFor([&] { return windowHidden(); }, 5s));
    ASSERT_TRUE(desktop().click(icon(), 1));
    EXPECT_TRUE(waitFor([&] { return windowShown() && windowFocused(); }, 5s));
}

} // namespace
} // namespace tavrine
