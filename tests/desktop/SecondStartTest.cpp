// Starting the window program again while it runs (same user, same settings file) shows the
// running one's window and ends; one that was killed keeps no later start out. The demo program
// runs as the child: simulated receiver and clock, the machine's clock is never touched.
#include "tests/desktop/ChildProcess.h"
#include "tests/desktop/XSession.h"
#include "tests/support/TempDir.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::desktop;
using test::waitFor;

const std::string Title = "Tavrine [0.02a]";

class SecondStart : public ::testing::Test {
protected:
    // The folder must exist before the first start: the tests write the settings file into it, and
    // the directory_iterator in log() throws when it is missing.
    SecondStart() {
        ::chmod(runtime_.path().c_str(), 0700);
        ::mkdir(runtime_.file("tavrine-demo").c_str(), 0700);
    }
    // Every start gets the same XDG_RUNTIME_DIR, and so meets the same settings file and logs;
    // only the output file differs. The caller owns the child, which is stopped when the pointer
    // goes. A failed start is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<test::ChildProcess> startDemo(const std::string& output) {
        auto demo = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{TAVRINE_DEMO_PATH},
            test::Environment{{"XDG_RUNTIME_DIR", runtime_.path()}}, runtime_.file(output));
        EXPECT_TRUE(demo->started());
        return demo;
    }
    // Both starts use the same title, so the process id tells their windows apart.
    bool windowShown(pid_t pid) const {
        XID window = desktop().topLevel(pid, Title);
        return window != 0 && desktop().isViewable(window);
    }
    std::string log() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(runtime_.file("tavrine-demo")))
            if (e.path().extension() == ".log") all += test::readFile(e.path().string());
        return all;
    }
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    test::TempDir runtime_;
};

TEST_F(SecondStart, ShowsTheRunningWindowAndEnds) {
    desktop().startTray();
    test::writeFile(runtime_.file("tavrine-demo/tavrine-demo.ini"), "[Tavrine]\r\nRun=1\r\n");
    auto first = startDemo("first.txt");
    // Online at start-up: only the icon shows.
    ASSERT_TRUE(waitFor([&] { return log().find("ON Line") != std::string::npos; }, 15s));
    ASSERT_FALSE(windowShown(first->pid()));
    // Taken once the first start is online, so what it wrote to the settings by then is not blamed
    // on the second.
    const std::string settings = test::readFile(runtime_.file("tavrine-demo/tavrine-demo.ini"));

    auto second = startDemo("second.txt");
    auto code = second->waitExit(15s);
    ASSERT_TRUE(code.has_value()) << "the second start keeps running";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(waitFor([&] { return windowShown(first->pid()); }, 5s));
    // Both starts would log into the same folder, so a count of 1 means the second ended without
    // logging a start of its own.
    EXPECT_EQ(count(log(), "[Start Program]"), 1);
    EXPECT_EQ(test::readFile(runtime_.file("tavrine-demo/tavrine-demo.ini")), settings);
}

TEST_F(SecondStart, AfterTheFirstWasKilledItRuns) {
    test::writeFile(runtime_.file("tavrine-demo/tavrine-demo.ini"), "[Tavrine]\r\nRun=0\r\n");
    auto first = startDemo("first.txt");
    ASSERT_TRUE(waitFor([&] { return windowShown(first->pid()); }, 15s));
    // SIGKILL cannot be caught, so the first gets no chance to tidy up after itself.
    ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
    // Waiting reaps the first, so it is gone before the second starts.
    ASSERT_TRUE(first->waitExit(5s).has_value());

    auto second = startDemo("second.txt");
    EXPECT_TRUE(waitFor([&] { return windowShown(second->pid()); }, 15s));
    // The killed start's log line remains in the shared folder: one from it and one from the
    // second make 2.
    EXPECT_EQ(count(log(), "[Start Program]"), 2);
}

} // namespace
} // namespace tavrine
