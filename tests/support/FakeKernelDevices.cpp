#include "tests/support/FakeKernelDevices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace tavrine::test {

void FakeKernelDevices::describeTerminal(const std::string& devicePath, bool hardware) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) throw std::runtime_error("no device " + devicePath);
    const std::string id =
        std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    // As the kernel has it: /sys/dev/char/M:m leads to the device's folder, whose "subsystem"
    // leads to /sys/class/tty and whose "device" is the hardware beneath (none when virtual).
    const std::string folder = dir_.file(
        std::string(hardware ? "devices/platform/fake" : "devices/virtual") + "/tty/" + id);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir_.file("class/tty"));
    std::filesystem::create_directories(dir_.file("dev/char"));
    std::filesystem::create_directory_symlink(dir_.file("class/tty"), folder + "/subsystem");
    if (hardware)
        std::filesystem::create_directory_symlink(dir_.file("devices/platform/fake"),
                                                  folder + "/device");
    std::filesystem::remove(dir_.file("dev/char/" + id));
    std::filesystem::create_directory_symlink(folder, dir_.file("dev/char/" + id));
}

} // namespace tavrine::test
