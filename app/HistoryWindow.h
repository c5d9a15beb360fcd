// The "History" window: the runs in the program's logs as a plot of adjustment against date,
// with the PC clock's drift and the share of failed runs above it.
#pragma once

#include <QHash>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QChart;
class QChartView;
class QScatterSeries;

namespace tavrine {

struct HistoryRun;
struct LogHistory;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    // Reads every day's log at `logBase` anew (see readLogHistory) and shows it.
    void showHistory(const std::string& logBase);
    // Shows runs read elsewhere (the service's); `folder` is where their logs lie.
    void showHistory(const LogHistory& history, const std::string& folder);
    // Shows `text` in place of a summary, and no runs: while a history is on its way, or why
    // none came.
    void showText(const QString& text);

    // What the window shows, for tests.
    QString summaryText() const;
    struct Plotted {
        int adjusted = 0;    // on the scale
        int beyondScale = 0; // adjustments drawn at the scale's edge
        int notAdjusted = 0;
        int failed = 0;
    };
    Plotted plotted() const;

private:
    void plot(const std::vector<HistoryRun>& runs);
    void showTip(const QPointF& point, bool entered);

    QLabel* summary_;
    QChart* chart_;
    QChartView* view_;
    QScatterSeries* adjusted_;
    QScatterSeries* beyondScale_;
    QScatterSeries* notAdjusted_;
    QScatterSeries* failed_;
    // Each point's time (ms since the epoch) to its run's tip.
    QHash<qint64, QString> tips_;
};

} // namespace tavrine
