// Port lock files of one user with flock(2), safe in a world-writable sticky folder such as
// /run/lock.
#include "platform/posix/PortLockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace tavrine {
namespace {

// Read-only is enough for flock. Never follows a link planted in the shared folder, and never
// waits on a FIFO planted there.
constexpr int LockOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

int openLockFile(const std::string& path) {
    // An existing file first: with fs.protected_regular, O_CREAT on a file that another user
    // planted in a sticky folder is refused even though the file exists.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), LockOpenFlags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = ::open(path.c_str(), LockOpenFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            // Readable by its owner whatever this process's umask, so that its next run opens it.
            ::fchmod(fd, 0600);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Only a file that no one else can open is this user's lock: whoever can open a lock file can
// flock it and keep this user's runs out. A file with a second name (a hard link) may be one
// that other programs lock for their own ends.
bool isOwnPrivateFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
           st.st_nlink == 1;
}

} // namespace

PortLockAttempt lockPortFile(const std::string& folder, dev_t device) {
    PortLockAttempt attempt;
    if (folder.empty()) return attempt;
    std::string path = folder + "/tavrine-" + std::to_string(::major(device)) + "." +
                       std::to_string(::minor(device)) + "." + std::to_string(::geteuid()) +
                       ".lock";
    int fd = openLockFile(path);
    if (fd < 0) return attempt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !isOwnPrivateFile(st)) {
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
