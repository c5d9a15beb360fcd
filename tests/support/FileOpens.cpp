#include "tests/support/FileOpens.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace tavrine::test {

FileOpens::FileOpens(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The closes too: the kernel merges an event into the same one before it, still unread, so
    // opens count apart only with their closes between them.
    if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileOpens::~FileOpens() {
    if (fd_ >= 0) ::close(fd_);
}

int FileOpens::count() {
    if (fd_ < 0) return -1;
    int opens = 0;
    // An open's event is queued before the open returns, so every open made so far is here.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return opens;
}

} // namespace tavrine::test
