// Serial hardware by sysfs: /sys/dev/char/<major>:<minor> is a tty with a device beneath it.
#include "platform/posix/PathComponents.h"
#include "platform/posix/SerialHardware.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrine {
namespace {

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool isPseudoTerminal(dev_t device) {
    const unsigned major = ::major(device);
    return major >= 136 && major <= 143;
}

std::string kernelDeviceEntry(dev_t device, const std::string& kernelDevices) {
    return kernelDevices + "/dev/char/" + std::to_string(::major(device)) + ":" +
           std::to_string(::minor(device));
}

std::string followLinksNotOwnedByTheUser(const std::string& path, std::string& reason) {
    std::string pending = path;
    // Each round walks the path from the root until it meets a link, puts the target in its place
    // and starts again, so links inside a target are judged too. With /dev/gps linking to ttyS1,
    // the second round walks /dev/ttyS1. hops counts over all rounds and ends a circle of links.
    for (int hops = 0;;) {
        if (pending.empty() || pending.front() != '/') {
            // A relative path would lead wherever the user's working folder is.
            reason = pending + ": not an absolute path";
            return {};
        }
        const std::vector<std::string> parts = pathComponents(pending);
        std::string current;
        bool followed = false;
        for (std::size_t i = 0; i < parts.size() && !followed; ++i) {
            const std::string next = current + "/" + parts[i];
            struct stat st {};
            // A component that cannot be examined is kept as it stands, so a missing file is no
            // refusal here; the caller's own stat reports it.
            if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
                current = next;
                continue;
            }
            if (st.st_uid == ::getuid()) {
                reason = next + ": a symbolic link of this user's; a copy that may set the clock "
                                "follows none";
                return {};
            }
            if (++hops > MaxLinkHops) {
                reason = next + ": " + std::strerror(ELOOP);
                return {};
            }
            char buf[PATH_MAX];
            ssize_t n = ::readlink(next.c_str(), buf, sizeof buf);
            // readlink cuts a long target without an error and adds no terminator. A full buffer
            // may thus hold a shortened path, and is refused.
            if (n < 0 || static_cast<std::size_t>(n) == sizeof buf) {
                reason = next + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
                return {};
            }
            const std::string target(buf, static_cast<std::size_t>(n));
            // A relative target counts from the folder that holds the link, which is current, as
            // next was not yet taken over.
            pending = target.front() == '/' ? target : current + "/" + target;
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                pending += "/" + parts[j];
            followed = true;
        }
        // A path with no components is the root itself.
        if (!followed) return current.empty() ? "/" : current;
    }
}

std::string whatInsteadOfSerialHardware(const struct stat& st, const std::string& kernelDevices) {
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (!S_ISCHR(st.st_mode)) return "not a device";
    const std::string entry = kernelDeviceEntry(st.st_rdev, kernelDevices);
    struct stat described {};
    // sysfs has no entry for pseudo-terminals, so only their major number tells them from other
    // undescribed devices.
    if (::stat(entry.c_str(), &described) != 0)
        return isPseudoTerminal(st.st_rdev) ? "a pseudo-terminal"
                                            : "a device the kernel does not describe";
    char subsystem[PATH_MAX];
    // "subsystem" is a link to the folder of the device's class; its resolved last component is
    // "tty" for a terminal.
    if (::realpath((entry + "/subsystem").c_str(), subsystem) == nullptr ||
        lastComponent(subsystem) != "tty")
        return "a device that is no terminal";
    // Virtual consoles and the like sit under /sys/devices/virtual with nothing beneath them.
    if (::stat((entry + "/device").c_str(), &described) != 0)
        return "a terminal without serial hardware";
    return {};
}

} // namespace tavrine
