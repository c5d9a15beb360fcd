// Samples reach chrony's socket in the layout its SOCK driver reads, and a socket that cannot take
// them says why.
#include "core/system/ChronySocket.h"
#include "tests/support/RunAsNobody.h"
#include "tests/support/TempDir.h"
#include "tools/receiver_sim/ChronySocketListener.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

TEST(ChronySocket, ASampleArrivesAsOneDatagramInChronysLayout) {
    // The 40 bytes checked below are a 16-byte timeval, an 8-byte double and four 4-byte ints; a
    // 4-byte time_t would make the timeval, and so the datagram, shorter.
    if (sizeof(std::time_t) != 8) GTEST_SKIP() << "the layout of a 32-bit time_t";
    test::TempDir dir;
    sim::ChronySocketListener chronyd(dir.file("tavrine.sock"));

    // The nanoseconds don't divide evenly: 1'797'000'123 s and 456'789 µs are sent, and the last
    // 321 ns are cut off because a timeval ends at microseconds.
    const FeedSample sample{1'797'000'123'456'789'321, -0.012345678901234};
    EXPECT_EQ(sendChronySample(chronyd.path(), sample), "");
    const auto received = chronyd.receive(2000ms);
    ASSERT_TRUE(received);
    ASSERT_EQ(received->size, 40u);
    EXPECT_EQ(received->seconds, 1'797'000'123);
    EXPECT_EQ(received->microseconds, 456'789);
    EXPECT_EQ(received->offsetSeconds, sample.offsetSeconds); // bit for bit
    EXPECT_EQ(received->pulse, 0);
    EXPECT_EQ(received->leap, 0);
    EXPECT_EQ(received->magic, sim::ChronySampleMagic);
    EXPECT_FALSE(chronyd.receive(100ms)); // exactly one datagram
}

// A socket file that nobody reads any more, as a chronyd that was killed leaves it.
void leaveDeadSocket(const std::string& path) {
    // bind() creates the socket file and close() does not remove it, so the path stays behind with
    // no receiver and a later send to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of sun_path, so the path is
    // terminated at any length.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(ChronySocket, ASocketThatCannotTakeTheSampleSaysWhy) {
    test::TempDir dir;
    leaveDeadSocket(dir.file("dead.sock"));
    test::writeFile(dir.file("plain"), "not a socket");
    // The 120-byte name alone exceeds the 107 bytes a path may have, however short the temporary
    // folder's own path is.
    const std::string tooLong = dir.path() + "/" + std::string(120, 's');
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {dir.file("missing.sock"), dir.file("missing.sock") + ": No such file or directory"},
        {dir.file("dead.sock"), dir.file("dead.sock") + ": Connection refused"},
        {dir.file("plain"), dir.file("plain") + ": Connection refused"},
        {tooLong, tooLong + ": not a possible socket path (1 to 107 bytes)"},
        {"", ": not a possible socket path (1 to 107 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sendChronySample(c.path, FeedSample{1'797'000'000'000'000'000, 0.1, 0}), c.says);
}

TEST(ChronySocket, ASocketThisUserMayNotWriteIsRefused) {
    test::TempDir dir;
    sim::ChronySocketListener chronyd(dir.file("tavrine.sock"));
    // chronyd's socket is its own; here nobody may write it, the owner included.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Sending to a Unix socket needs write permission on its file. The folder stays searchable at
    // 0755, so the refusal comes from the socket's mode and not from the folder, which would give
    // the same text.
    ASSERT_EQ(::chmod(chronyd.path().c_str(), 0555), 0);
    // Root passes over file modes, so the send runs as an unprivileged user, and its message comes
    // back as the outcome's output.
    const test::ChildOutcome outcome = test::runAsNobody([&] {
        return sendChronySample(chronyd.path(), FeedSample{1'797'000'000'000'000'000, 0.1, 0});
    });
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, chronyd.path() + ": Permission denied");
    EXPECT_FALSE(chronyd.receive(100ms));
}

} // namespace
} // namespace tavrine
