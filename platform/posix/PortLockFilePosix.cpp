// Port lock files with flock(2), safe in a world-writable sticky folder such as /run/lock.
#include "platform/posix/PortLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace tavrine {
namespace {

// Read-only is enough for flock and lets every user lock a file that another user made.
// Never follows a link planted in the shared folder, and never waits on a FIFO planted there.
constexpr int LockOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

int openLockFile(const std::string& path) {
    // An existing file first: with fs.protected_regular, O_CREAT on another user's file in a
    // sticky folder is refused even though the file exists.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), LockOpenFlags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = ::open(path.c_str(), LockOpenFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            // Others must be able to open it whatever this process's umask.
            ::fchmod(fd, 0644);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

} // namespace

PortLockAttempt lockPortFile(const std::string& folder, dev_t device) {
    PortLockAttempt attempt;
    if (folder.empty()) return attempt;
    std::string path = folder + "/tavrine-" + std::to_string(::major(device)) + "." +
                       std::to_string(::minor(device)) + ".lock";
    int fd = openLockFile(path);
    if (fd < 0) return attempt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return attempt;
    }
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        attempt.heldByAnother = errno == EWOULDBLOCK;
        ::close(fd);
        return attempt;
    }
    attempt.fd = fd;
    return attempt;
}

} // namespace tavrine
