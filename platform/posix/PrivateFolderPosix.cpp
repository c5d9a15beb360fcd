// A private folder with mkdir(2) and a check of what was there before.
#include "core/system/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrine {

std::string makePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return path + ": " + std::strerror(errno);
    // Opened without following a link, and judged by what was opened, so that nothing can be
    // swapped in between the check and the change of mode.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return path + ": a symbolic link, not a folder of this user's";
        return path + ": " + std::strerror(errno);
    }
    std::string reason;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        reason = path + ": " + std::strerror(errno);
    else if (st.st_uid != ::geteuid())
        reason = path + ": belongs to another user (" + std::to_string(st.st_uid) + ")";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        reason = path + ": other users may write in it";
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        reason = path + ": " + std::strerror(errno);
    ::close(fd);
    return reason;
}

} // namespace tavrine
