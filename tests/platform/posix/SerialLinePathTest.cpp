// What holds a port's bytes back, as the kernel describes the port, and a reply's start dated
// from it over a real pseudo-terminal: the receiver simulator plays a UART's FIFO or a USB
// adapter's latency timer, and a tree in place of /sys describes the terminal as that hardware.
#include "core/serial/TRS232.h"
#include "core/system/SerialDevice.h"
#include "tests/support/FakeKernelDevices.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPorts.h"
#include "tools/receiver_sim/ReceiverSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::FakeKernelDevices;

SerialLinePath pathOfOpened(const std::string& device, const std::string& kernelDevices) {
    FixedPortMap map(device);
    auto opener =
        makeSystemSerialPortOpener(&map, SerialLineOptions{.kernelDevices = kernelDevices});
    SerialOpenResult opened = opener->open("COM3", 9600);
    if (!opened.device) ADD_FAILURE() << opened.failure;
    return opened.device ? opened.device->linePath() : SerialLinePath{};
}

TEST(SerialLinePath, TheKernelsDescriptionTellsWhatHoldsTheBytesBack) {
    struct Case {
        const char* what;
        std::function<void(FakeKernelDevices&, const std::string&)> describe;
        SerialLinePath::Kind kind;
        std::string chip;
        int trigger;
        int latencyMs;
    } cases[] = {
        {"a 16550A at Linux's trigger",
         [](FakeKernelDevices& k, const std::string& d) { k.describeUart(d, 4, 8); },
         SerialLinePath::Kind::Uart, "16550A", 8, -1},
        {"a UART without a trigger to tell",
         [](FakeKernelDevices& k, const std::string& d) { k.describeUart(d, 1, 0); },
         SerialLinePath::Kind::Uart, "8250", 0, -1},
        // A pseudo-terminal has no low-latency mode to set: the timer stays as described.
        {"an FTDI adapter",
         [](FakeKernelDevices& k, const std::string& d) {
             k.describeUsbAdapter(d, "ftdi_sio", 16);
         },
         SerialLinePath::Kind::UsbAdapter, "ftdi_sio", 0, 16},
        {"an adapter with no timer to tell",
         [](FakeKernelDevices& k, const std::string& d) { k.describeUsbAdapter(d, "cp210x", -1); },
         SerialLinePath::Kind::UsbAdapter, "cp210x", 0, -1},
        {"a terminal with hardware of no known kind",
         [](FakeKernelDevices& k, const std::string& d) { k.describeTerminal(d, true); },
         SerialLinePath::Kind::PseudoTerminal, "", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PtyPair pty;
        FakeKernelDevices kernel;
        c.describe(kernel, pty.slavePath());
        const SerialLinePath path = pathOfOpened(pty.slavePath(), kernel.root());
        EXPECT_EQ(path.kind, c.kind);
        EXPECT_EQ(path.chip, c.chip);
        EXPECT_EQ(path.receiveTrigger, c.trigger);
        EXPECT_EQ(path.latencyTimerMs, c.latencyMs);
        EXPECT_FALSE(path.madeFast);
    }
    // The machine's own kernel does not describe a pseudo-terminal at all.
    test::PtyPair pty;
    EXPECT_EQ(pathOfOpened(pty.slavePath(), "/sys").kind, SerialLinePath::Kind::PseudoTerminal);
}

// Each path's replies, asked at once and answered at once: the start dated from the reads is
// never before the instant the simulator sent the reply's first byte, whatever the line held
// back. How late it comes is printed, not asserted: a busy machine makes any read late.
TEST(SerialLinePath, AReplysStartIsDatedFromTheReadsOnEveryPath) {
    struct Case {
        const char* what;
        int fifoTrigger;
        std::chrono::microseconds grid;
        std::function<void(FakeKernelDevices&, const std::string&)> describe;
    } cases[] = {
        {"UART, trigger 8", 8, 0us,
         [](FakeKernelDevices& k, const std::string& d) { k.describeUart(d, 4, 8); }},
        {"UART, trigger 14", 14, 0us,
         [](FakeKernelDevices& k, const std::string& d) { k.describeUart(d, 4, 14); }},
        {"USB, 16 ms timer", 0, 16000us,
         [](FakeKernelDevices& k, const std::string& d) {
             k.describeUsbAdapter(d, "ftdi_sio", 16);
         }},
        {"USB, 1 ms timer", 0, 1000us,
         [](FakeKernelDevices& k, const std::string& d) {
             k.describeUsbAdapter(d, "ftdi_sio", 1);
         }},
        {"pseudo-terminal", 0, 0us, [](FakeKernelDevices&, const std::string&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ReceiverBehaviour behaviour;
        behaviour.timeAtSecondBoundary = false;
        behaviour.fifoTrigger = c.fifoTrigger;
        behaviour.latencyGrid = c.grid;
        // A line that holds its bytes, however briefly, has the simulator note the departure
        // before it writes: a record taken after the write could come late on a busy machine.
        behaviour.lineLatency = 1us;
        sim::ReceiverSimulator receiver(behaviour);
        FakeKernelDevices kernel;
        c.describe(kernel, receiver.devicePath());
        FixedPortMap map(receiver.devicePath());
        auto opener =
            makeSystemSerialPortOpener(&map, SerialLineOptions{.kernelDevices = kernel.root()});
        test::TestClock clock;
        // The test clock runs with the real boot clock, which the simulator's record is on.
        const std::int64_t realBootOffsetNs = clock.bootNanoseconds() - test::realBootNs();
        TRS232 rs(*opener, clock);
        rs.Setup("COM3", 9600);
        ASSERT_TRUE(rs.Open()) << rs.LastOpenFailure();
        std::vector<double> lateMs;
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(rs.Send("STIM\r\n"));
            ASSERT_EQ(rs.ReadLine().size(), 8u);
            const auto sent = receiver.timeReplies();
            ASSERT_EQ(sent.size(), static_cast<std::size_t>(i + 1));
            lateMs.push_back(
                (rs.LastRecvBootNs() - realBootOffsetNs - sent.back().firstByteBootNs) / 1e6);
        }
        std::sort(lateMs.begin(), lateMs.end());
        // Earlier than sent only if the pseudo-terminal split a batch the simulator wrote whole.
        EXPECT_GE(lateMs.front(), -0.5) << "ms: dated before the reply was sent";
        std::printf("  %-18s dated late by: median %.3f ms, max %.3f ms\n", c.what,
                    lateMs[lateMs.size() / 2], lateMs.back());
        EXPECT_TRUE(rs.Close());
    }
}

} // namespace
} // namespace tavrine
