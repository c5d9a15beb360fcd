#include "app/EventPump.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace tavrine {

void pumpEvents(std::chrono::nanoseconds maxWait) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) return;
    if (dispatcher->processEvents(QEventLoop::AllEvents)) return;

    // Qt's timers count in an int; a longer wait ends early and the caller asks again.
    const auto sleep = std::min<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(maxWait),
        std::chrono::milliseconds(std::numeric_limits<int>::max()));
    if (sleep.count() <= 0) return;
    // The dispatcher sleeps in its poll until the next event or timer; this timer bounds the
    // sleep. One blocking pass returns once anything (this timer included) has been handled.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(sleep);
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace tavrine
