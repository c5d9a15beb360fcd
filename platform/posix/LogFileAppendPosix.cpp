// Log appends with open(2): no link followed, no wait on a FIFO, nothing but a plain file, and a
// record cut short taken back out with ftruncate(2).
#include "core/log/LogFileAppend.h"

#include "core/log/LogFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrine {
namespace {

std::string systemReason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Takes the first `written` bytes of a record that could not be written whole back out of the
// file, so that the next record is not glued to them. Where that cannot be done (the file grew
// past them meanwhile, by another program's append), ends them with a line end instead. Empty
// when they are gone, else what became of them.
std::string takeBack(int fd, std::size_t written) {
    // With O_APPEND the offset stands just past the last byte this record wrote.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (end >= static_cast<off_t>(written) && ::fstat(fd, &st) == 0 && st.st_size == end &&
        ::ftruncate(fd, end - static_cast<off_t>(written)) == 0)
        return {};
    const std::string part = "; its first " + std::to_string(written) + " bytes stay in the file";
    if (::write(fd, LogLineEnd.data(), LogLineEnd.size()) ==
        static_cast<ssize_t>(LogLineEnd.size()))
        return part + ", ended with a line end";
    return part + ", without a line end";
}

} // namespace

std::string appendToLogFile(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK makes a FIFO without a reader fail at once instead of holding the run.
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ELOOP ? "open: a symbolic link, never followed"
                              : systemReason("open", errno);
    std::string reason;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        reason = systemReason("fstat", errno);
    else if (!S_ISREG(st.st_mode))
        reason = "open: not a plain file";
    std::size_t written = 0;
    while (reason.empty() && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            reason = systemReason("write", errno);
        else if (n == 0) // no error, so errno would be a stale one
            reason = "write: the system took no bytes";
        else
            written += static_cast<std::size_t>(n);
    }
    if (!reason.empty() && written > 0) reason += takeBack(fd, written);
    ::close(fd);
    return reason;
}

} // namespace tavrine
