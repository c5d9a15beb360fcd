// The signals are blocked and collected with sigtimedwait: no handler runs in the middle of a
// synchronisation run, which therefore finishes and closes its port before the program ends.
#include "core/system/StopRequests.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tavrine {
namespace {

class BlockedSignals final : public StopRequests {
public:
    BlockedSignals() {
        sigemptyset(&signals_);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&signals_, sig);
        pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    }
    ~BlockedSignals() override {
        // A request that came after the last look is the reason the caller stops: taken, so
        // that unblocking does not end the process before it returns its status.
        const timespec none{};
        while (sigtimedwait(&signals_, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

    bool waitFor(std::chrono::nanoseconds timeout) override {
        if (stopped_) return true;
        const auto ns = std::max<std::int64_t>(timeout.count(), 0);
        timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        int sig;
        while ((sig = sigtimedwait(&signals_, nullptr, &wait)) < 0 && errno == EINTR) {
        }
        stopped_ = sig > 0;
        return stopped_;
    }

private:
    sigset_t signals_;
    sigset_t previous_;
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<StopRequests> catchStopRequests() {
    return std::make_unique<BlockedSignals>();
}

} // namespace tavrine
