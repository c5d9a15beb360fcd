// The kernel's console is never opened as a receiver's port, whatever name leads to it: a tree in
// place of /sys and a file in place of the kernel's command line say which terminal (a
// pseudo-terminal here) is the console, so no real console is ever at stake.
#include "core/system/SerialDevice.h"
#include "tests/support/FakeKernelDevices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrine {
namespace {

TEST(KernelConsole, AConsoleIsRefusedBeforeItIsOpened) {
    struct Case {
        const char* what;
        bool active;             // listed in /sys/class/tty/console/active
        const char* commandLine; // the kernel's command line
        bool throughLink;        // the port names a symbolic link to the device
        bool refused;
    } cases[] = {
        {"the active console", true, "quiet", false, true},
        {"a console named on the command line", false, "ro console=ttyS7,115200n8 quiet", false,
         true},
        {"the console under another name", true, "quiet", true, true},
        {"a terminal that is no console", false, "console=tty0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PtyPair pty;
        test::FakeKernelDevices kernel;
        kernel.describeConsole(pty.slavePath(), "ttyS7", c.active);
        test::TempDir dir;
        std::ofstream(dir.file("cmdline")) << c.commandLine << "\n";
        std::string device = pty.slavePath();
        if (c.throughLink) {
            std::filesystem::create_symlink(pty.slavePath(), dir.file("receiver"));
            device = dir.file("receiver");
        }
        FixedPortMap map(device);
        auto opener = makeSystemSerialPortOpener(
            &map, SerialLineOptions{.kernelDevices = kernel.root(),
                                    .kernelCommandLine = dir.file("cmdline")});
        SerialOpenResult opened = opener->open("COM1", 9600);
        if (!c.refused) {
            EXPECT_NE(opened.device, nullptr) << opened.failure;
            continue;
        }
        EXPECT_EQ(opened.device, nullptr);
        EXPECT_EQ(opened.failure,
                  device + ": the kernel's console (ttyS7), never a receiver's port; map the port "
                           "to the receiver's device ([Ports] in the settings file)");
    }
}

} // namespace
} // namespace tavrine
