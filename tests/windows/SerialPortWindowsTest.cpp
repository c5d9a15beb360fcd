// The Windows serial backend against the receiver simulator, reached through a COM port that the
// test script leads to the simulator's device (TAVRINE_TEST_COM names it; without it the tests
// that need a receiver are skipped), and against a receiver that holds our output back
// (TAVRINE_TEST_HELD_COM). Ports are never opened unless so led.
#include "core/serial/TRS232.h"
#include "core/system/Clock.h"
#include "core/system/SerialDevice.h"
#include "platform/windows/SerialLineSettings.h"
#include "platform/windows/WinText.h"
#include "tests/windows/support/WinTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// What another program may leave in a port's settings: a rate, a frame and flow control of its own,
// and the two flags that lose replies.
DCB settingsLeftByAnotherProgram() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_19200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    dcb.fOutX = TRUE;
    dcb.fNull = TRUE;
    dcb.XonLim = 10;
    dcb.XoffLim = 20;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.EofChar = 0x1a;
    dcb.EvtChar = '\n';
    dcb.fAbortOnError = TRUE;
    dcb.fDsrSensitivity = TRUE;
    return dcb;
}

TEST(SerialLineSettings, KeepsWhatAnotherProgramLeftButWhatLosesReplies) {
    const DCB left = settingsLeftByAnotherProgram();
    const struct {
        int asked;
        DWORD rate;
    } cases[] = {{4800, CBR_4800}, {9600, CBR_9600}, {19200, CBR_9600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        DCB dcb = left;
        setLineSettings(dcb, c.asked);
        EXPECT_FALSE(dcb.fAbortOnError) << "one framing error would fail every later read";
        EXPECT_FALSE(dcb.fDsrSensitivity) << "a receiver without DSR would never be heard";
        DCB expected = left;
        expected.BaudRate = c.rate;
        expected.ByteSize = 8;
        expected.Parity = NOPARITY;
        expected.StopBits = ONESTOPBIT;
        expected.fAbortOnError = FALSE;
        expected.fDsrSensitivity = FALSE;
        EXPECT_EQ(std::memcmp(&dcb, &expected, sizeof dcb), 0) << "other members changed";
    }
}

// The same through a port: the flags that another program set there are gone after our open.
// Wine's serial driver keeps neither flag (its port settings are the terminal's), so under Wine
// this test is skipped and the one above shows the change.
TEST(SerialPortWindows, AnOpenClearsTheFlagsThatLoseReplies) {
    NEED_SIMULATOR(port);
    const std::wstring path = win::widen("\\\\.\\" + port);
    auto portFlags = [&](const DCB* set) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::pair<bool, DCB>{false, dcb};
        bool ok = true;
        if (set != nullptr) {
            DCB changed{};
            changed.DCBlength = sizeof changed;
            ok = GetCommState(h, &changed);
            changed.fAbortOnError = set->fAbortOnError;
            changed.fDsrSensitivity = set->fDsrSensitivity;
            ok = ok && SetCommState(h, &changed);
        }
        ok = ok && GetCommState(h, &dcb);
        CloseHandle(h);
        return std::pair<bool, DCB>{ok, dcb};
    };
    const DCB left = settingsLeftByAnotherProgram();
    const auto [setThere, before] = portFlags(&left);
    ASSERT_TRUE(setThere) << port << ": its settings could not be read or changed";
    if (!before.fAbortOnError || !before.fDsrSensitivity)
        GTEST_SKIP() << port << "'s driver does not keep what was set: fAbortOnError "
                     << before.fAbortOnError << ", fDsrSensitivity " << before.fDsrSensitivity;
    SerialOpenResult opened = makeSystemSerialPortOpener(nullptr)->open(port, 9600);
    ASSERT_TRUE(opened.device) << opened.failure;
    ASSERT_TRUE(opened.device->close());
    const auto [read, after] = portFlags(nullptr);
    ASSERT_TRUE(read);
    EXPECT_FALSE(after.fAbortOnError);
    EXPECT_FALSE(after.fDsrSensitivity);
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
