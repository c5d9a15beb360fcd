#include "app/QtOneShotTimer.h"

namespace tavrine {

QtOneShotTimer::QtOneShotTimer(std::function<void()> onExpired) : onExpired_(std::move(onExpired)) {
    timer_.setSingleShot(true);
    // A coarse timer would round countdowns of minutes to whole seconds.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { onExpired_(); });
}

void QtOneShotTimer::start(std::chrono::milliseconds after) {
    timer_.start(
        std::max<std::chrono::milliseconds>(after / speedUp_, std::chrono::milliseconds(0)));
}

void QtOneShotTimer::stop() {
    timer_.stop();
}

} // namespace tavrine
