// The Windows serial backend against the receiver simulator, reached through a COM port that the
// test script leads to the simulator's device (TAVRINE_TEST_COM names it; without it the tests
// that need a receiver are skipped), and against a receiver that holds our output back
// (TAVRINE_TEST_HELD_COM). Ports are never opened unless so led.
#include "core/serial/TRS232.h"
#include "core/system/Clock.h"
#include "core/system/SerialDevice.h"
#include "tests/windows/support/WinTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

std::string portNamedBy(const char* variable) {
    const char* port = std::getenv(variable);
    return port != nullptr ? port : "";
}

#define NEED_SIMULATOR(port)                                                                       \
    const std::string port = portNamedBy("TAVRINE_TEST_COM");                                      \
    if (port.empty()) GTEST_SKIP() << "TAVRINE_TEST_COM names no port led to the simulator"

// What a write came to; `ended` is false when it had not returned after a wait far longer than
// any time-out of ours (the write is then left to the end of the process).
struct WriteOutcome {
    bool ended = false;
    bool result = false;
};

WriteOutcome writeOnItsOwnThread(std::shared_ptr<SerialDevice> device, const std::string& bytes) {
    auto written = std::make_shared<std::promise<bool>>();
    std::future<bool> result = written->get_future();
    std::thread([device, bytes, written] { written->set_value(device->write(bytes)); }).detach();
    if (result.wait_for(30s) != std::future_status::ready) return {};
    return {true, result.get()};
}

TEST(SerialPortWindows, TalksToTheReceiver) {
    NEED_SIMULATOR(port);
    auto opener = makeSystemSerialPortOpener(nullptr);
    TRS232 link(*opener, systemClock());
    link.Setup(port, 9600);
    ASSERT_TRUE(link.Open()) << link.LastOpenFailure();
    EXPECT_NE(link.Query("STUS\r\n").find("adjusted"), std::string::npos);
    const std::string date = link.Query("DATE\r\n");
    EXPECT_GE(date.size(), 10u);
    EXPECT_EQ(date[4], '/');
    const std::uint32_t before = systemClock().tickCount();
    const std::string time = link.Query("STIM\r\n");
    ASSERT_EQ(time.size(), 8u) << time;
    EXPECT_EQ(time[2], ':');
    // The receiver answers at its next second boundary, and the tick marks the reply's start.
    EXPECT_LE(link.LastRecvTick() - before, 1500u);
    EXPECT_EQ(link.InQueueCount(), 0);
    EXPECT_TRUE(link.Close());
}

// Windows refuses a second open of a port that is held (no sharing is asked for); Wine does not
// for a port led to a pseudo-terminal, so only the release is tested here.
TEST(SerialPortWindows, AClosedPortCanBeOpenedAgainAtAnotherRate) {
    NEED_SIMULATOR(port);
    auto opener = makeSystemSerialPortOpener(nullptr);
    SerialOpenResult first = opener->open(port, 9600);
    ASSERT_TRUE(first.device) << first.failure;
    EXPECT_TRUE(first.device->close());
    EXPECT_TRUE(first.device->close()) << "a second close is harmless";
    SerialOpenResult second = opener->open(port, 4800);
    ASSERT_TRUE(second.device) << second.failure;
    EXPECT_EQ(second.device->characterTime(), std::chrono::nanoseconds(10LL * 1000000000 / 4800));
}

TEST(SerialPortWindows, ReadsEndWithinTheirTimeOut) {
    NEED_SIMULATOR(port);
    auto opener = makeSystemSerialPortOpener(nullptr);
    SerialOpenResult opened = opener->open(port, 9600);
    ASSERT_TRUE(opened.device) << opened.failure;
    SerialDevice& device = *opened.device;
    char byte = 0;
    for (auto timeout : {0ms, 300ms}) {
        const std::uint32_t start = systemClock().tickCount();
        EXPECT_EQ(device.read(timeout, &byte, 1), 0u) << "nothing was asked";
        const std::uint32_t took = systemClock().tickCount() - start;
        EXPECT_LE(took, static_cast<std::uint32_t>(timeout.count()) + 1000u);
    }
    // Bytes that arrive are counted before they are read (the reply's come a character time
    // apart, as on a line).
    ASSERT_TRUE(device.write("STUS\r\n"));
    ASSERT_EQ(device.read(1500ms, &byte, 1), 1u);
    for (int i = 0; i < 100 && device.inQueueCount() <= 0; ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_GT(device.inQueueCount(), 0);
}

// The receiver holds our output back with the port's own flow control (the script's stand-in for
// CTS held low stops a pseudo-terminal with XOFF): the write ends within its time-out and fails,
// as a run's first act on a port and after a read alike.
TEST(SerialPortWindows, AWriteTheReceiverHoldsBackEndsAndFails) {
    const std::string port = portNamedBy("TAVRINE_TEST_HELD_COM");
    if (port.empty()) GTEST_SKIP() << "TAVRINE_TEST_HELD_COM names no port that holds output back";
    auto opener = makeSystemSerialPortOpener(nullptr);
    for (bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "after a read" : "first");
        SerialOpenResult opened = opener->open(port, 9600);
        ASSERT_TRUE(opened.device) << opened.failure;
        char byte = 0;
        if (readFirst) {
            EXPECT_EQ(opened.device->read(10ms, &byte, 1), 0u);
        }
        const WriteOutcome outcome = writeOnItsOwnThread(std::move(opened.device), "STUS\r\n");
        EXPECT_TRUE(outcome.ended) << "the write still waits";
        EXPECT_FALSE(outcome.result) << "a write that was held back counts as done";
    }
}

TEST(SerialPortWindows, AFileOrAMissingDeviceIsNoPort) {
    wintest::WinTempDir dir;
    const std::string file = dir.file("not-a-port");
    ASSERT_TRUE(wintest::writeWholeFile(file, "x"));
    const FixedPortMap toFile("\\\\?\\" + file);
    SerialOpenResult opened = makeSystemSerialPortOpener(&toFile)->open("COM3", 9600);
    EXPECT_FALSE(opened.device);
    EXPECT_EQ(opened.failure, "\\\\?\\" + file + ": not a serial device");

    const FixedPortMap toNothing("\\\\.\\TavrineNoSuchDevice");
    opened = makeSystemSerialPortOpener(&toNothing)->open("COM3", 9600);
    EXPECT_FALSE(opened.device);
    EXPECT_EQ(opened.failure.rfind("\\\\.\\TavrineNoSuchDevice: ", 0), 0u) << opened.failure;
}

} // namespace
} // namespace tavrine
