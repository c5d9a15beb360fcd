/*
 * A wake-up flag built on an eventfd counter, and a poll over several such descriptors. raise()
 * adds one and take() reads the counter back to zero, so three raises before a take() yield true
 * once, then false.
 */
#include "service/WakeSignal.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace tavrine {

WakeSignal::WakeSignal() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (handle_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

WakeSignal::~WakeSignal() {
    ::close(static_cast<int>(handle_));
}

void WakeSignal::raise() {
    const std::uint64_t one = 1;
    // Only fails when the counter is full, and then it is raised anyway.
    [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(handle_), &one, sizeof one);
}

bool WakeSignal::take() {
    std::uint64_t count = 0;
    return ::read(static_cast<int>(handle_), &count, sizeof count) ==
               static_cast<ssize_t>(sizeof count) &&
           count > 0;
}

// Does not say which descriptor is ready and consumes nothing: one left untaken ends the next wait
// at once. A negative timeout waits without limit.
void waitForAny(std::initializer_list<Waitable> waitables, int timeoutMs) {
    std::vector<pollfd> fds;
    for (Waitable waitable : waitables)
        fds.push_back({static_cast<int>(waitable), POLLIN, 0});
    ::poll(fds.data(), fds.size(), timeoutMs);
}

} // namespace tavrine
