/*
 * Builds a small imitation of sysfs in the temporary folder, keyed by the device numbers that stat
 * reports for an existing device path. The private describe lays out what the terminal kinds
 * share, namely the device's folder and the links to and from it, and the public methods for UARTs
 * and USB adapters then add their attributes to it. Consoles take a path of their own under
 * class/tty and need no device folder.
 */
#include "tests/support/FakeKernelDevices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tavrine::test {
namespace {

void writeAttribute(const std::string& file, const std::string& value) {
    std::ofstream(file) << value << "\n";
}

// Removing first lets the same device be described again, since creating a link over an existing
// name throws. Only the link itself goes, not what it leads to, but the folder that holds `name`
// must already exist.
void link(const std::string& target, const std::string& name) {
    std::filesystem::remove(name);
    std::filesystem::create_directory_symlink(target, name);
}

} // namespace

std::string FakeKernelDevices::describe(const std::string& devicePath,
                                        const std::string& hardware) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) throw std::runtime_error("no device " + devicePath);
    // A slave with major 136 and minor 3 gives "136:3", so without hardware its folder is
    // devices/virtual/tty/136:3.
    const std::string id =
        std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    // As the kernel has it: /sys/dev/char/M:m leads to the device's folder, whose "subsystem"
    // leads to /sys/class/tty and whose "device" is the hardware beneath (none when virtual).
    const std::string folder =
        dir_.file((hardware.empty() ? std::string("devices/virtual") : hardware) + "/tty/" + id);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir_.file("class/tty"));
    std::filesystem::create_directories(dir_.file("dev/char"));
    link(dir_.file("class/tty"), folder + "/subsystem");
    // The hardware folder exists by now, because the device's folder was created beneath it.
    if (!hardware.empty()) link(dir_.file(hardware), folder + "/device");
    link(folder, dir_.file("dev/char/" + id));
    return folder;
}

void FakeKernelDevices::describeConsole(const std::string& devicePath, const std::string& name,
                                        bool active) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) throw std::runtime_error("no device " + devicePath);
    std::filesystem::create_directories(dir_.file("class/tty/" + name));
    std::filesystem::create_directories(dir_.file("class/tty/console"));
    writeAttribute(dir_.file("class/tty/" + name + "/dev"),
                   std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
    // Appending lets several active consoles share the one file, each name followed by a space; an
    // inactive console leaves the list as it is.
    if (active) std::ofstream(dir_.file("class/tty/console/active"), std::ios::app) << name << " ";
}

void FakeKernelDevices::describeTerminal(const std::string& devicePath, bool hardware) {
    describe(devicePath, hardware ? "devices/platform/fake" : "");
}

void FakeKernelDevices::describeUart(const std::string& devicePath, int type, int trigger) {
    const std::string folder = describe(devicePath, "devices/platform/serial8250");
    writeAttribute(folder + "/type", std::to_string(type));
    if (trigger > 0) writeAttribute(folder + "/rx_trig_bytes", std::to_string(trigger));
}

void FakeKernelDevices::describeUsbAdapter(const std::string& devicePath, const std::string& driver,
                                           int latencyMs) {
    // The port's device sits on the usb-serial bus, bound to its driver.
    const std::string port = "devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0";
    // This comes first because it creates the port's folder, in which the links below are placed.
    // The port's path is fixed, so a second adapter in the same tree takes over these links.
    describe(devicePath, port);
    std::filesystem::create_directories(dir_.file("bus/usb-serial/drivers/" + driver));
    link(dir_.file("bus/usb-serial"), dir_.file(port + "/subsystem"));
    link(dir_.file("bus/usb-serial/drivers/" + driver), dir_.file(port + "/driver"));
    if (latencyMs >= 0)
        writeAttribute(dir_.file(port + "/latency_timer"), std::to_string(latencyMs));
}

} // namespace tavrine::test
