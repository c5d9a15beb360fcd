// The kernel's consoles by sysfs (/sys/class/tty/console/active) and the kernel's command line
// (console=NAME[,options]); each name's device numbers from /sys/class/tty/NAME/dev.
#include "platform/posix/KernelConsole.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tavrine {
namespace {

// /dev/console: whatever the console is, it is never a receiver.
constexpr unsigned ConsoleMajor = 5;
constexpr unsigned ConsoleMinor = 1;

std::vector<std::string> wordsOf(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> words;
    std::string word;
    // The command line is at most a few KiB; a file of another kind stops here.
    for (int i = 0; i < 4096 && in >> word; ++i)
        words.push_back(word);
    return words;
}

// A tty's name as it may stand in a path under /sys/class/tty.
bool isTtyName(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c == '-'))
            return false;
    return name != "." && name != "..";
}

bool isDeviceOf(const std::string& name, dev_t device, const std::string& kernelDevices) {
    if (!isTtyName(name)) return false;
    std::ifstream in(kernelDevices + "/class/tty/" + name + "/dev");
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    return in >> major >> colon >> minor && colon == ':' && ::major(device) == major &&
           ::minor(device) == minor;
}

} // namespace

std::string kernelConsoleName(dev_t device, const std::string& kernelDevices,
                              const std::string& kernelCommandLine) {
    if (::major(device) == ConsoleMajor && ::minor(device) == ConsoleMinor) return "console";
    std::vector<std::string> names = wordsOf(kernelDevices + "/class/tty/console/active");
    for (const std::string& word : wordsOf(kernelCommandLine))
        if (word.rfind("console=", 0) == 0)
            names.push_back(word.substr(
                8, word.find(',') == std::string::npos ? std::string::npos : word.find(',') - 8));
    for (const std::string& name : names)
        if (isDeviceOf(name, device, kernelDevices)) return name;
    return {};
}

} // namespace tavrine
