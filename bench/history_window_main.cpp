// The History window as the program opens it, in a process of its own, on the logs at a log
// base or on the answer of the service at a socket: prints when the history was drawn, how long
// the event loop stood still at most, and what the window's memory grew by.
// Usage: tavrine-bench-history-window LOGBASE | --service SOCKET
#include "app/HistoryWindow.h"
#include "app/QtServiceLink.h"
#include "bench/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <string>

using tavrine::bench::statusKiB;

int main(int argc, char* argv[]) {
    const bool service = argc == 3 && std::string(argv[1]) == "--service";
    if (argc != 2 && !service) {
        std::fprintf(stderr, "usage: %s LOGBASE | --service SOCKET\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    tavrine::HistoryWindow window;
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.grab(); // a first drawing of the empty window, as a user sees it before History
    QApplication::processEvents();
    const long residentBefore = statusKiB("self", "VmRSS");

    // The event loop's turns: each tick of a timer that wants to run every 10 ms.
    QElapsedTimer clock;
    qint64 lastTurn = 0, longestStall = 0;
    int ticks = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTurn);
        lastTurn = now;
        ++ticks;
    });
    turns.start(10);
    clock.start();
    tavrine::QtServiceLink link(service ? argv[2] : "", [](const auto&) {});
    if (service)
        link.askHistory(window.awaitServiceHistory(QStringLiteral("Asking the service...")));
    else
        window.showHistory(argv[1]);
    while (!window.summaryText().contains(QStringLiteral("Runs: ")) && clock.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    window.grab(); // drawn
    const qint64 drawnMs = clock.elapsed();
    longestStall = std::max(longestStall, drawnMs - lastTurn);
    const tavrine::HistoryWindow::Plotted plotted = window.plotted();
    std::printf("drawnMs %lld stallMs %lld ticks %d residentBeforeKiB %ld residentAfterKiB %ld "
                "peakKiB %ld points %d\n",
                static_cast<long long>(drawnMs), static_cast<long long>(longestStall), ticks,
                residentBefore, statusKiB("self", "VmRSS"), statusKiB("self", "VmHWM"),
                plotted.adjusted + plotted.beyondScale + plotted.notAdjusted + plotted.failed);
    return 0;
}
