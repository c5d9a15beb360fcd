// The "History" window: the runs in the program's logs as a plot of adjustment against date,
// with the PC clock's drift and the share of failed runs above it. Logs and the service's
// answers are read off the GUI thread (years of runs take a while): the window says what it
// waits for meanwhile, and shows only the latest history asked for.
#pragma once

#include "app/ServiceHistory.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QChart;
class QChartView;
class QScatterSeries;

namespace tavrine {

class HistoryLoader;
class HistoryMarkers;
struct PreparedHistory;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    // Reads every day's log at `logBase` anew (see readLogHistory) and shows it.
    void showHistory(const std::string& logBase);
    // Shows `text` until the answer to a history request to the service comes: the function
    // returned takes it (on the GUI thread). It does nothing once a later history was asked
    // for or the window is gone.
    std::function<void(ServiceHistoryReply)> awaitServiceHistory(const QString& text);

    // What the window shows, for tests.
    QString summaryText() const;
    struct Plotted {
        int adjusted = 0;    // on the scale
        int beyondScale = 0; // adjustments drawn at the scale's edge
        int notAdjusted = 0;
        int failed = 0;
    };
    Plotted plotted() const;
    // The tip of the run whose marker lies under `viewPoint` (of the plot's view), as holding
    // the mouse there shows it; empty where there is none.
    QString tipAt(const QPoint& viewPoint) const;

signals:
    // The latest history asked for is shown, or why there is none.
    void shown();

private:
    // `text` in place of a summary, and no runs, while a history is on its way.
    void showWaiting(const QString& text);
    void draw(PreparedHistory& history);
    QString tipOf(int run) const;
    void showTip(int run);

    QLabel* summary_;
    QChart* chart_;
    QChartView* view_;
    QScatterSeries* adjusted_;
    QScatterSeries* beyondScale_;
    QScatterSeries* notAdjusted_;
    QScatterSeries* failed_;
    HistoryMarkers* markers_;
    HistoryLoader* loader_;
    int asks_ = 0; // histories asked for: an answer to an earlier one is not shown
    // The runs shown, for their tips.
    std::vector<HistoryRun> runs_;
};

} // namespace tavrine
