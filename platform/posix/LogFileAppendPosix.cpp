// Log appends with open(2): no link followed, no wait on a FIFO, nothing but a plain file.
#include "core/log/LogFileAppend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrine {

bool appendToLogFile(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK makes a FIFO without a reader fail at once instead of holding the run.
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && !bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

} // namespace tavrine
