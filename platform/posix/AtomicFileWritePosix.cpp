// Replacing a file through a synced temporary file and rename(2), with POSIX permission checks.
#include "core/settings/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace tavrine {
namespace {

std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file the path stands for: the target of a symbolic link, so the link survives.
std::string resolvedTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) return path;
    return buf;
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

// Opens a new, uniquely named hidden file beside `target`; -1 with `error` set when refused.
int createTempBeside(const std::string& target, std::string& tempPath, int& error) {
    std::random_device random;
    const std::string folder = folderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        tempPath = (folder == "/" ? "" : folder) + "/." + fileNameOf(target) + ".tmp-" + suffix;
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (fd >= 0 || error != EEXIST) return fd;
    }
    return -1;
}

// Makes a rename durable; a folder that cannot be opened for this is no reason to fail.
void syncFolder(const std::string& target) {
    int fd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string rewriteInPlace(const std::string& target, std::string_view content) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return systemReason("open");
    std::string reason;
    if (!writeAll(fd, content))
        reason = systemReason("write");
    else if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        reason = systemReason("ftruncate");
    else if (::fsync(fd) != 0)
        reason = systemReason("fsync");
    if (::close(fd) != 0 && reason.empty()) reason = systemReason("close");
    return reason;
}

} // namespace

std::string replaceFileContent(const std::string& path, std::string_view content) {
    const std::string target = resolvedTarget(path);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return systemReason("stat");
    if (exists) {
        if (!S_ISREG(old.st_mode)) return "not a regular file";
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file is read-only";
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return systemReason("access");
    }

    std::string tempPath;
    int error = 0;
    int fd = createTempBeside(target, tempPath, error);
    if (fd < 0) {
        if (exists && (error == EACCES || error == EPERM)) return rewriteInPlace(target, content);
        return std::string("create: ") + std::strerror(error);
    }

    std::string reason;
    if (exists) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may hand the file back to another owner; anyone else now owns it.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) reason = systemReason("fchmod");
    }
    if (reason.empty() && !writeAll(fd, content)) reason = systemReason("write");
    if (reason.empty() && ::fsync(fd) != 0) reason = systemReason("fsync");
    if (::close(fd) != 0 && reason.empty()) reason = systemReason("close");
    if (reason.empty() && ::rename(tempPath.c_str(), target.c_str()) != 0)
        reason = systemReason("rename");
    if (!reason.empty()) {
        ::unlink(tempPath.c_str());
        return reason;
    }
    syncFolder(target);
    return {};
}

} // namespace tavrine
