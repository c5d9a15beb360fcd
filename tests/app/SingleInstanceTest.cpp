// One window program per settings file: the first start runs, a later one asks it to show its
// window; a program that died leaves nothing that keeps the next start out.
#include "app/SingleInstance.h"
#include "tests/support/TempDir.h"

#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

TEST(SingleInstance, ALaterStartAsksTheFirstToShowItsWindow) {
    test::TempDir dir;
    const std::string settings = dir.file("tavrine.ini");
    SingleInstance first(settings);
    ASSERT_TRUE(first.isFirst());
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    SingleInstance later(settings);
    EXPECT_FALSE(later.isFirst());
    // The later start waits for the answer while the first one's event loop runs.
    auto asked = std::async(std::launch::async, [&] { return later.askFirstToShow(); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10000));
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(test::fileExists(settings)) << "neither start writes the settings";

    // Another settings file is another program.
    EXPECT_TRUE(SingleInstance(dir.file("other.ini")).isFirst());
}

TEST(SingleInstance, AProgramThatDiedKeepsNoLaterStartOut) {
    test::TempDir dir;
    const std::string settings = dir.file("tavrine.ini");
    // A first start killed while it ran leaves its lock file behind, naming a process gone.
    pid_t pid = ::fork();
    if (pid == 0) {
        QLockFile lock(QString::fromStdString(dir.file(".tavrine.ini.lock")));
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(test::fileExists(dir.file(".tavrine.ini.lock")));

    SingleInstance next(settings);
    EXPECT_TRUE(next.isFirst());
}

} // namespace
} // namespace tavrine
