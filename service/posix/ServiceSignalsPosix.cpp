/*
 * Turns the three signals into readable events: the constructor blocks them and opens a signalfd,
 * and take() reads one pending signal per call.
 */
#include "service/posix/ServiceSignals.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tavrine {
namespace {

sigset_t serviceSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

} // namespace

ServiceSignals::ServiceSignals() {
    const sigset_t set = serviceSignals();
    // Unblocked, a signal would take its default action and end the process instead of waiting in
    // the descriptor.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
}

ServiceSignals::~ServiceSignals() {
    ::close(fd_);
}

ServiceControl ServiceSignals::take() {
    signalfd_siginfo info{};
    // The descriptor does not block, so with nothing pending the read fails and gives None.
    if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return ServiceControl::None;
    return info.ssi_signo == SIGHUP ? ServiceControl::Reload : ServiceControl::Stop;
}

} // namespace tavrine
