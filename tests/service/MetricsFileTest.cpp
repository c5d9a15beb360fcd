// The metrics file as node exporter's textfile collector meets it: read by another user at any
// moment, in a folder where something may have been planted.
#include "service/MetricsFile.h"

#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace tavrine {
namespace {

using test::readFile;
using test::TempDir;

CommandResult adjustedRun() {
    CommandResult result;
    result.report.outcome = RunOutcome::Adjusted;
    result.report.clockStatusLine = "JJY adjusted";
    return result;
}

SysTime secondsAfter2025(long long seconds) {
    return fromUnixNs((1'735'689'600 + seconds) * 1'000'000'000);
}

// As a reader that opens the file and reads it to its end, as the collector does.
std::string readAsACollector(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(open failed)";
    char buffer[256]; // small reads: a writer gets its chance between them
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(MetricsFile, AReaderWhileRunsRewriteItSeesOneWholeFileEachTime) {
    TempDir dir;
    const std::string path = dir.file("tavrine.prom");
    MetricsFile metrics(path);
    std::set<std::string> written;
    ASSERT_EQ(metrics.record(adjustedRun(), "adjusted", secondsAfter2025(0)), "");
    written.insert(metrics.text());

    std::atomic<bool> done{false};
    std::vector<std::string> reads;
    std::thread reader([&] {
        while (!done)
            reads.push_back(readAsACollector(path));
    });
    for (int run = 1; run < 400; ++run) {
        ASSERT_EQ(metrics.record(adjustedRun(), "adjusted", secondsAfter2025(run)), "");
        written.insert(metrics.text());
    }
    done = true;
    reader.join();

    std::size_t whole = 0;
    std::string torn;
    for (const std::string& read : reads) {
        if (written.count(read))
            ++whole;
        else if (torn.empty())
            torn = read;
    }
    EXPECT_EQ(whole, reads.size()) << "a torn or empty read:\n" << torn;
    EXPECT_GT(reads.size(), 100u); // the reader met the writer often
}

TEST(MetricsFile, TimestampsKeepTheirSeconds) {
    TempDir dir;
    MetricsFile metrics(dir.file("tavrine.prom"));
    ASSERT_EQ(metrics.record(adjustedRun(), "adjusted",
                             secondsAfter2025(7) + std::chrono::milliseconds(250)),
              "");
    const std::string text = readFile(dir.file("tavrine.prom"));
    EXPECT_NE(text.find("\ntavrine_last_run_timestamp_seconds 1735689607.250\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\ntavrine_last_success_timestamp_seconds 1735689607.250\n"),
              std::string::npos)
        << text;
}

// Whoever may write into the collector's folder must not lead the service's writes elsewhere
// (onto its own log of the day, say).
TEST(MetricsFile, APlantedLinkOrFolderIsRefusedAndLeftAsItWas) {
    TempDir dir;
    const std::string path = dir.file("tavrine.prom");
    const std::string victim = dir.file("tavrine251215.log");
    const std::string dayLog = "[2025/12/15 00:00:00] ON Line\r\n";
    using Type = std::filesystem::file_type;
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<void()> check;
        Type left;
        const char* refusal;
    } cases[] = {
        {"link to the day's log",
         [&] {
             test::writeFile(victim, dayLog);
             ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
         },
         [&] { EXPECT_EQ(readFile(victim), dayLog); }, Type::symlink,
         "a symbolic link stands there, and is never followed"},
        {"link to no file yet",
         [&] { ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), path.c_str()), 0); },
         [&] { EXPECT_FALSE(test::fileExists(dir.file("elsewhere"))); }, Type::symlink,
         "a symbolic link stands there, and is never followed"},
        {"folder", [&] { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
         [&] { EXPECT_TRUE(std::filesystem::is_empty(path)); }, Type::directory,
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        c.plant();
        MetricsFile metrics(path);
        EXPECT_EQ(metrics.record(adjustedRun(), "adjusted", secondsAfter2025(0)), c.refusal);
        c.check();
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.left);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tavrine.prom.tmp-"),
                      std::string::npos);
    }
}

// The unit's UMask=0077 makes new files private; the collector runs as a user of its own.
TEST(MetricsFile, OthersMayReadItWhateverTheUmask) {
    TempDir dir;
    const mode_t oldMask = ::umask(077);
    struct Case {
        const char* name;
        mode_t before; // 0: no file yet
    } cases[] = {{"new file", 0}, {"a private file from before", 0600}, {"a writable one", 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".prom");
        if (c.before) {
            test::writeFile(path, "old\n");
            ::chmod(path.c_str(), c.before);
        }
        EXPECT_EQ(MetricsFile(path).record(adjustedRun(), "adjusted", secondsAfter2025(0)), "");
        EXPECT_EQ(modeOf(path), 0644u);
    }
    ::umask(oldMask);
}

// A folder the service may not write is said plainly, and a file there that it may write is not
// rewritten in place instead: a reader could meet that half-way.
TEST(MetricsFile, AFolderTheServiceMayNotWriteIsRefusedWithAClearReason) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("collector");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/tavrine.prom";
    test::writeFile(path, "old\n");
    ::chmod(path.c_str(), 0666);
    // Root's folder refuses the unprivileged child; an ordinary user's own needs its write bit
    // taken away.
    if (::geteuid() != 0) ::chmod(folder.c_str(), 0555);
    const test::ChildOutcome child = test::runAsNobody(
        [&] { return MetricsFile(path).record(adjustedRun(), "adjusted", secondsAfter2025(0)); });
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(child.exitCode, 0) << "the child could not drop root";
    EXPECT_EQ(child.output, "cannot create a file in " + folder + ": Permission denied");
    EXPECT_EQ(readFile(path), "old\n");
}

} // namespace
} // namespace tavrine
