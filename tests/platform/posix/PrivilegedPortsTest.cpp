// A copy with the right to set the clock takes the time only from serial hardware, as the
// kernel describes its devices, reached without a symbolic link of its user's. Which devices
// count as hardware is told by a tree in place of /sys, so no real port is ever opened; the
// ordinary opener keeps taking whatever terminal it is led to.
#include "core/settings/SystemSettings.h"
#include "core/system/SerialDevice.h"
#include "tests/support/FakeKernelDevices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPorts.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using test::PtyPair;
using test::TempDir;

constexpr const char* NotHardware =
    ", not serial hardware; a copy that may set the clock takes the time only from a real "
    "serial port";

// "opened", or why not.
std::string tryOpen(SerialPortOpener& opener) {
    SerialOpenResult r = opener.open("COM3", 9600);
    return r.device ? std::string("opened") : r.failure;
}

std::string openedPrivileged(const std::string& device, const std::string& kernelDevices) {
    FixedPortMap map(device);
    return tryOpen(*makePrivilegedSerialPortOpener(&map, {.kernelDevices = kernelDevices}));
}

TEST(PrivilegedPorts, APseudoTerminalIsNoSerialHardware) {
    PtyPair pty;
    // The machine's own kernel says what the device is.
    EXPECT_EQ(openedPrivileged(pty.slavePath(), "/sys"),
              pty.slavePath() + ": a pseudo-terminal" + NotHardware);
    // The user's own copy takes it, as before.
    FixedPortMap map(pty.slavePath());
    EXPECT_EQ(tryOpen(*makeSystemSerialPortOpener(&map)), "opened");
}

TEST(PrivilegedPorts, SerialHardwareAsTheKernelDescribesItIsOpenedAndWorks) {
    PtyPair pty;
    test::FakeKernelDevices kernel;
    kernel.describeTerminal(pty.slavePath(), true);
    FixedPortMap map(pty.slavePath());
    auto opener = makePrivilegedSerialPortOpener(&map, {.kernelDevices = kernel.root()});
    SerialOpenResult opened = opener->open("COM3", 9600);
    ASSERT_NE(opened.device, nullptr) << opened.failure;
    pty.writeMaster("12:00:00\r\n");
    char c = 0;
    EXPECT_EQ(opened.device->read(std::chrono::milliseconds(500), &c, 1), 1u);
    EXPECT_EQ(c, '1');

    // A terminal with nothing beneath it (a virtual console, say) is not enough.
    PtyPair other;
    kernel.describeTerminal(other.slavePath(), false);
    EXPECT_EQ(openedPrivileged(other.slavePath(), kernel.root()),
              other.slavePath() + ": a terminal without serial hardware" + NotHardware);
}

// Each is refused before it is opened: a FIFO would wait for a writer, a file would be read.
TEST(PrivilegedPorts, WhatIsNoDeviceIsRefusedBeforeItIsOpened) {
    TempDir dir;
    test::writeFile(dir.file("file"), "12:00:00\r\n");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("socket");
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string device;
        std::string failure;
    } cases[] = {
        {dir.file("file"), dir.file("file") + ": a regular file" + NotHardware},
        {dir.file("fifo"), dir.file("fifo") + ": a FIFO" + NotHardware},
        {socketPath, socketPath + ": a socket" + NotHardware},
        {dir.path(), dir.path() + ": a folder" + NotHardware},
        {"/dev/null", std::string("/dev/null: a device that is no terminal") + NotHardware},
        {"relative/tty", "relative/tty: not an absolute path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openedPrivileged(c.device, "/sys"), c.failure) << c.device;
    ::close(sock);
    EXPECT_EQ(test::readFile(dir.file("file")), "12:00:00\r\n");
}

TEST(PrivilegedPorts, NoSymbolicLinkOfTheUsersIsFollowed) {
    PtyPair pty;
    test::FakeKernelDevices kernel;
    kernel.describeTerminal(pty.slavePath(), true);
    TempDir dir;
    // A link to the device, and a folder link on the way: both the user's own (whoever runs the
    // test is the user here).
    const std::string link = dir.file("ttyJJY");
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/pts", dir.file("pts").c_str()), 0);
    const std::string viaFolder = dir.file("pts/") + pty.slavePath().substr(9);
    const std::string refused = ": a symbolic link of this user's; a copy that may set the clock "
                                "follows none";
    EXPECT_EQ(openedPrivileged(link, kernel.root()), link + refused);
    EXPECT_EQ(openedPrivileged(viaFolder, kernel.root()), dir.file("pts") + refused);

    // An administrator's link (another user's than the one running the copy) leads on.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_EQ(openedPrivileged(link, kernel.root()), "opened");
}

// A rule of the copy's own (the service's: a port only it may open) judges the node itself, once
// the kernel has said it is serial hardware, at every open.
TEST(PrivilegedPorts, TheCopysOwnRuleJudgesTheNodeAtEveryOpen) {
    PtyPair pty;
    test::FakeKernelDevices kernel;
    kernel.describeTerminal(pty.slavePath(), true);
    std::vector<std::string> asked;
    std::string refusal = pty.slavePath() + ": not this copy's";
    PrivilegedPortRules rules{.kernelDevices = kernel.root(),
                              .deviceRefusal = [&](const std::string& device) {
                                  asked.push_back(device);
                                  return refusal;
                              }};
    FixedPortMap map(pty.slavePath());
    auto opener = makePrivilegedSerialPortOpener(&map, rules);
    EXPECT_EQ(tryOpen(*opener), pty.slavePath() + ": not this copy's");
    refusal.clear();
    EXPECT_EQ(tryOpen(*opener), "opened");
    EXPECT_EQ(asked, (std::vector<std::string>{pty.slavePath(), pty.slavePath()}));

    PtyPair plain; // no serial hardware: refused for that, the rule never asked
    FixedPortMap plainMap(plain.slavePath());
    EXPECT_EQ(tryOpen(*makePrivilegedSerialPortOpener(&plainMap, rules)),
              plain.slavePath() + ": a pseudo-terminal" + NotHardware);
    EXPECT_EQ(asked.size(), 2u);

    // Asked for the node an administrator's link leads to.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
    TempDir dir;
    const std::string link = dir.file("by-id");
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    FixedPortMap linkMap(link);
    EXPECT_EQ(tryOpen(*makePrivilegedSerialPortOpener(&linkMap, rules)), "opened");
    EXPECT_EQ(asked.back(), pty.slavePath());
}

// A map that anyone but root could change leads nowhere: every open says why.
TEST(PrivilegedPorts, AMapTheUserMayChangeRefusesEveryPort) {
    PtyPair pty;
    test::FakeKernelDevices kernel;
    kernel.describeTerminal(pty.slavePath(), true);
    TempDir dir;
    const std::string file = dir.file("tavrine.ini");
    test::writeFile(file, "[Ports]\r\nCOM3=" + pty.slavePath() + "\r\n");
    ::chmod(file.c_str(), 0666);
    SystemPortMap map(file);
    auto opener = makePrivilegedSerialPortOpener(&map, {.kernelDevices = kernel.root()});
    const std::string failure = tryOpen(*opener);
    // Root's test finds the file open to all; an ordinary user's, the whole folder the user's.
    EXPECT_EQ(failure.rfind(file + " is not root's alone (", 0), 0u) << failure;
    EXPECT_NE(failure.find("a copy that may set the clock takes its ports only from a file that "
                           "only root may change"),
              std::string::npos);
}

} // namespace
} // namespace tavrine
