// Replacing a file through a synced temporary file and rename(2), with POSIX permission checks.
#include "core/settings/AtomicFileWrite.h"
#include "platform/posix/PathComponents.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace tavrine {
namespace {

constexpr std::string_view TempInfix = ".tmp-";
constexpr std::size_t TempSuffixLength = 8; // hexadecimal digits

std::string systemReason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Writes all of `content` at `offset`. Empty on success, else why; `written` counts the bytes
// that reached the file either way.
std::string writeAllAt(int fd, std::string_view content, off_t offset, std::size_t& written) {
    written = 0;
    while (written < content.size()) {
        ssize_t n = ::pwrite(fd, content.data() + written, content.size() - written,
                             offset + static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemReason("write", errno);
        // errno is not set when nothing was written without an error: say so, not a stale one.
        if (n == 0) return "write: the system took no bytes";
        written += static_cast<std::size_t>(n);
    }
    return {};
}

std::string writeAllAt(int fd, std::string_view content, off_t offset) {
    std::size_t ignored = 0;
    return writeAllAt(fd, content, offset, ignored);
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file the path stands for, following symbolic links also to a file that does not exist
// yet: the write then goes to where the link points, and the link survives. Empty with
// `reason` set when the links cannot be followed.
std::string resolvedTarget(const std::string& path, std::string& reason) {
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        if (hops == MaxLinkHops) {
            reason = systemReason("readlink", ELOOP);
            return {};
        }
        char buf[PATH_MAX];
        ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<std::size_t>(n) == sizeof buf) {
            reason = systemReason("readlink", n < 0 ? errno : ENAMETOOLONG);
            return {};
        }
        std::string link(buf, static_cast<std::size_t>(n));
        target = link.front() == '/' ? link : folderOf(target) + "/" + link;
    }
}

std::string tempPrefixOf(const std::string& target) {
    return "." + fileNameOf(target) + std::string(TempInfix);
}

bool isTempName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + TempSuffixLength || name.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporary files that killed writers of `target` left behind. A writer holds the
// lock of its temporary file from before the file could be seen until it has been renamed, so
// one whose lock is free has no writer any more.
void removeOrphanedTemps(const std::string& target) {
    DIR* dir = ::opendir(folderOf(target).c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    const std::string prefix = tempPrefixOf(target);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name, prefix)) continue;
        // Never follows a link, never waits on a FIFO put in its place.
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Opens a new, uniquely named hidden file beside `target` and holds its lock; -1 with `error`
// set when refused.
int createTempBeside(const std::string& target, std::string& tempPath, int& error) {
    std::random_device random;
    const std::string folder = folderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[TempSuffixLength + 1];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        tempPath = (folder == "/" ? "" : folder) + "/" + tempPrefixOf(target) + suffix;
        int fd =
            ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        error = errno;
        if (fd < 0 && error == EEXIST) continue;
        if (fd < 0) return -1;
        // Another writer's clean-up may have taken the file for an orphan before the lock was
        // ours: then its name is gone, and a new one is tried.
        struct stat opened {
        }, named{};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 &&
            ::lstat(tempPath.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            return fd;
        ::close(fd);
    }
    error = EEXIST;
    return -1;
}

// Makes a rename durable; a folder that cannot be opened for this is no reason to fail.
void syncFolder(const std::string& target) {
    int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes `content` into the temporary file `fd` (unless `reason` already says why not), syncs it
// and renames it over `target`, in the same folder. The temporary file is gone either way.
std::string renameIntoPlace(int fd, const std::string& tempPath, const std::string& target,
                            std::string_view content, std::string reason) {
    if (reason.empty()) reason = writeAllAt(fd, content, 0);
    if (reason.empty() && ::fsync(fd) != 0) reason = systemReason("fsync", errno);
    // Renamed while its lock is held, so that no clean-up takes it for an orphan first.
    if (reason.empty() && ::rename(tempPath.c_str(), target.c_str()) != 0)
        reason = systemReason("rename", errno);
    if (!reason.empty()) ::unlink(tempPath.c_str());
    ::close(fd); // after fsync has reported every write error
    if (!reason.empty()) return reason;
    syncFolder(target);
    return {};
}

std::string readAll(int fd, std::size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemReason("read", errno);
        if (n == 0) break; // shorter than it was a moment ago
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return {};
}

// Rewrites the file where it stands, for a folder that allows no new file. Nothing old is
// overwritten before the system has taken every byte the file grows by, so a full disk, a quota
// or a file size limit leaves the old content as it was; an overwrite cut short puts the old
// bytes back. (A crash in the middle can still leave a mixture: the folder allows nothing
// better.)
std::string rewriteInPlace(const std::string& target, std::string_view content) {
    int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return systemReason("open", errno);
    std::string reason;
    std::string old;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        reason = systemReason("fstat", errno);
    else
        reason = readAll(fd, static_cast<std::size_t>(st.st_size), old);
    const off_t oldSize = static_cast<off_t>(old.size());

    // First the part beyond the old end: the old bytes stay untouched until it is all there.
    if (reason.empty() && content.size() > old.size()) {
        reason = writeAllAt(fd, content.substr(old.size()), oldSize);
        if (reason.empty() && ::fdatasync(fd) != 0) reason = systemReason("fdatasync", errno);
        if (!reason.empty() && ::ftruncate(fd, oldSize) != 0)
            reason += "; the old length could not be restored";
    }
    // Then the old bytes, overwritten within the file's present length.
    if (reason.empty()) {
        std::size_t written = 0;
        const std::size_t overlap = std::min(content.size(), old.size());
        reason = writeAllAt(fd, content.substr(0, overlap), 0, written);
        if (reason.empty() && content.size() < old.size() &&
            ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
            reason = systemReason("ftruncate", errno);
            written = overlap;
        }
        if (!reason.empty() &&
            (!writeAllAt(fd, std::string_view(old).substr(0, written), 0).empty() ||
             ::ftruncate(fd, oldSize) != 0))
            reason += "; the old content could not be restored";
    }
    if (reason.empty() && ::fsync(fd) != 0) reason = systemReason("fsync", errno);
    if (::close(fd) != 0 && reason.empty()) reason = systemReason("close", errno);
    return reason;
}

} // namespace

std::string replaceFileContent(const std::string& path, std::string_view content) {
    std::string reason;
    const std::string target = resolvedTarget(path, reason);
    if (target.empty()) return reason;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return systemReason("stat", errno);
    if (exists) {
        if (!S_ISREG(old.st_mode)) return "not a regular file";
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file is read-only";
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return systemReason("access", errno);
    }

    removeOrphanedTemps(target);
    std::string tempPath;
    int error = 0;
    int fd = createTempBeside(target, tempPath, error);
    if (fd < 0) {
        if (exists && (error == EACCES || error == EPERM)) return rewriteInPlace(target, content);
        return systemReason("create", error);
    }

    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may hand the file back to another owner; anyone else now owns it.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) reason = systemReason("fchmod", errno);
    }
    return renameIntoPlace(fd, tempPath, target, content, std::move(reason));
}

std::string publishFileContent(const std::string& path, std::string_view content, unsigned mode) {
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0) {
        if (S_ISLNK(old.st_mode)) return "a symbolic link stands there, and is never followed";
        if (!S_ISREG(old.st_mode)) return "not a regular file";
    } else if (errno != ENOENT) {
        return systemReason("lstat", errno);
    }
    removeOrphanedTemps(path);
    std::string tempPath;
    int error = 0;
    const int fd = createTempBeside(path, tempPath, error);
    if (fd < 0) return "cannot create a file in " + folderOf(path) + ": " + std::strerror(error);
    // The umask of a service (systemd's UMask=0077) must not hide the file from its readers.
    std::string reason;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) reason = systemReason("fchmod", errno);
    return renameIntoPlace(fd, tempPath, path, content, std::move(reason));
}

} // namespace tavrine
