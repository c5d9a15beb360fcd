// The event pump a run waits in: it sleeps in the event loop (no spinning), wakes for the
// first event and handles it at once, and never sleeps past the time it was given.
#include "app/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <time.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(MainWindowEventPump, SleepsUntilAnEventArrivesAndHandlesItAtOnce) {
    QElapsedTimer clock;
    qint64 firedAt = -1;
    QTimer::singleShot(200, Qt::PreciseTimer, [&] { firedAt = clock.nsecsElapsed(); });
    clock.start();
    const double cpuBefore = processCpuSeconds();
    while (firedAt < 0 && clock.elapsed() < 5000)
        pumpEvents(10s);
    const qint64 returnedAt = clock.nsecsElapsed();
    const double cpu = processCpuSeconds() - cpuBefore;

    ASSERT_GE(firedAt, 0) << "the timer's event was handled during the wait";
    EXPECT_LT(returnedAt - firedAt, 100'000'000)
        << "returned right after the event, not after 10 s";
    EXPECT_LT(cpu, 0.1) << "slept rather than spun through 200 ms";
}

TEST(MainWindowEventPump, SleepsNoLongerThanAskedAndNotAtAllForZero) {
    QCoreApplication::processEvents(); // what earlier work left pending would end the wait early
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuSeconds();
    pumpEvents(150ms);
    const qint64 slept = clock.elapsed();
    EXPECT_GE(slept, 140);
    EXPECT_LT(slept, 1000);
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.075);

    clock.restart();
    pumpEvents(0ns);
    pumpEvents(900us); // less than the millisecond a wake-up can be timed to
    EXPECT_LT(clock.elapsed(), 100);
}

TEST(MainWindowEventPump, PendingEventsAreAllHandledInOnePass) {
    int handled = 0;
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(
            qApp, [&] { ++handled; }, Qt::QueuedConnection);
    pumpEvents(0ns);
    EXPECT_EQ(handled, 3);
}

} // namespace
} // namespace tavrine
