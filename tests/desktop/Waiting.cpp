// Waiting in the desktop tests keeps this process's own Qt events flowing.
#include "tests/desktop/XSession.h"

#include <QCoreApplication>

#include <thread>

namespace tavrine::test {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void settle(std::chrono::milliseconds duration) {
    waitFor([] { return false; }, duration);
}

} // namespace tavrine::test
