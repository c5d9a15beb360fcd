// The exclusive mode (TIOCEXCL) the POSIX serial backend puts a real port in: set while the port
// is ours, lifted when we close it, and lifted again when the port refuses its line settings, or
// the port would refuse every later open but root's. Pseudo-terminals never get the mode, so the
// open runs in a child process with a preloaded shim in which the pseudo-terminal passes for a
// serial port and, on request, refuses the settings.
#include "core/system/SerialDevice.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace tavrine {
namespace {

const char* const ChildDevice = "TAVRINE_SHIM_DEVICE";
const char* const ChildLocks = "TAVRINE_SHIM_LOCKS";

// Whether the tty at `path` is in exclusive mode now. An open it refuses says so for a user who
// is not root; root may open it and ask.
int exclusiveMode(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY ? 1 : -1;
    int exclusive = -1;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0) exclusive = -1;
    ::close(fd);
    return exclusive;
}

// The child's part, run as the test program loads when the parent below started it: opens
// COM3, says how it went and in which mode the port was while open, closes it and exits.
const bool childPartRan = [] {
    const char* device = std::getenv(ChildDevice);
    const char* locks = std::getenv(ChildLocks);
    if (device == nullptr || locks == nullptr) return false;
    FixedPortMap map(device);
    // The shim numbers the terminal as a UART (ttyS0 for the first pseudo-terminal), which may
    // be this machine's console: an empty description of the kernel's devices keeps the
    // machine's own consoles out of the test.
    auto opener = makeSystemSerialPortOpener(
        &map, locks, SerialLineOptions{.kernelDevices = locks, .kernelCommandLine = "/dev/null"});
    SerialOpenResult opened = opener->open("COM3", 9600);
    std::cout << "open: " << (opened.device ? "opened" : opened.failure) << "\n";
    if (opened.device) {
        std::cout << "exclusive while open: " << exclusiveMode(device) << "\n";
        std::cout << "close: " << (opened.device->close() ? "closed" : "failed") << "\n";
    }
    std::cout.flush();
    std::_Exit(0);
}();

// Runs the child's part with the shim preloaded; its standard output.
std::string runChild(const std::vector<std::string>& environment) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "no executable";
    self[n] = '\0';
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        for (const auto& assignment : environment)
            ::putenv(const_cast<char*>(assignment.c_str()));
        ::setenv("LD_PRELOAD", TAVRINE_FAKE_UART_SHIM, 1);
        ::execl(self, self, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(SerialExclusiveMode, APortIsExclusiveWhileOpenAndNotAfterAFailedOrAClosedOpen) {
    struct Case {
        const char* name;
        bool refuseSettings;
        std::vector<std::string> said;
    } cases[] = {
        {"settings taken", false, {"open: opened", "exclusive while open: 1", "close: closed"}},
        {"settings refused", true, {": line settings refused: Input/output error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PtyPair pty; // keeps the slave open, so its mode outlives the child's descriptors
        test::TempDir locks;
        std::vector<std::string> environment{std::string(ChildDevice) + "=" + pty.slavePath(),
                                             std::string(ChildLocks) + "=" + locks.path()};
        if (c.refuseSettings) environment.push_back("TAVRINE_SHIM_REFUSE_SETTINGS=1");
        const std::string said = runChild(environment);
        for (const auto& part : c.said)
            EXPECT_TRUE(contains(said, part)) << part << " in:\n" << said;
        EXPECT_EQ(exclusiveMode(pty.slavePath()), 0) << "the port refuses later opens";
    }
}

} // namespace
} // namespace tavrine
