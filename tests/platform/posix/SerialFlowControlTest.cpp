// The POSIX serial backend under the port's own flow control, which it keeps as it finds it: a
// receiver that sends XOFF holds our output back, and a write must then give up instead of
// keeping the window frozen.
#include "core/system/SerialDevice.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

// XON/XOFF output flow control on the pseudo-terminal's slave, as a port set up for it has.
void enableXonXoff(const std::string& slavePath) {
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    tio.c_iflag |= IXON;
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);
    ::close(fd);
}

// Whether the slave's output is stopped now: a probe byte that is refused, or else written (and
// read back off the master, so that it does not reach the test).
bool outputStopped(test::PtyPair& pty) {
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    const bool stopped = ::write(fd, "?", 1) < 0 && errno == EAGAIN;
    ::close(fd);
    if (!stopped) pty.readMaster();
    return stopped;
}

TEST(SerialFlowControl, AWriteHeldBackByXoffGivesUpAndOneAfterXonGoesThrough) {
    test::PtyPair pty;
    enableXonXoff(pty.slavePath());
    test::TempDir lockDir;
    FixedPortMap map(pty.slavePath());
    auto opener = makeSystemSerialPortOpener(&map, lockDir.path());
    SerialOpenResult opened = opener->open("COM3", 9600);
    ASSERT_NE(opened.device, nullptr) << opened.failure;

    pty.writeMaster("\x13"); // XOFF
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!outputStopped(pty) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(outputStopped(pty)) << "XOFF did not stop the port";

    auto write = std::async(std::launch::async, [&] { return opened.device->write("STUS\r\n"); });
    const bool gaveUp = write.wait_for(10s) == std::future_status::ready;
    pty.writeMaster("\x11"); // XON: also lets a write that never gave up end
    EXPECT_TRUE(gaveUp) << "the write still waits after 10 s";
    EXPECT_FALSE(write.get());

    EXPECT_TRUE(opened.device->write("DATE\r\n"));
    EXPECT_EQ(pty.readMaster(), "DATE\r\n");
    EXPECT_TRUE(opened.device->close());
}

} // namespace
} // namespace tavrine
