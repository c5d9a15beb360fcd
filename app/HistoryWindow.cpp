/*
 * Turns a log history into a summary text above a scatter chart of clock adjustments against local
 * time. showHistory fills the label and hands the runs to plot, which fits the value scale, sorts
 * the runs by result into four series, then renews the axes and the zero line; showText goes the
 * same way with no runs. plot also fills tips_, keyed by each run's time in the chart's
 * milliseconds, and showTip finds a hovered point's text there by its x alone. The four series are
 * built once, in the constructor, and only their points change.
 */
#include "app/HistoryWindow.h"

#include "core/history/HistorySummary.h"
#include "core/history/HistoryText.h"
#include "core/history/LogHistory.h"
#include "core/rtl/DateTimeText.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tavrine {
namespace {

// Local date-time value to the chart's milliseconds since the epoch.
qint64 chartTime(DateTime t) {
    // The whole part counts days from 30 December 1899 and the fraction is the time of day:
    // 45000.25 is 06:00 on 15 March 2023.
    const double whole = std::floor(t.days);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    const QTime time =
        QTime(0, 0).addMSecs(static_cast<int>(std::lround((t.days - whole) * 86400000.0)));
    return QDateTime(date, time).toMSecsSinceEpoch();
}

// The caller adds the series to the chart, which then owns it.
QScatterSeries* makeSeries(const QString& name, QScatterSeries::MarkerShape shape, QColor color,
                           qreal size) {
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setMarkerShape(shape);
    series->setMarkerSize(size);
    series->setColor(color);
    series->setBorderColor(color.darker(130));
    return series;
}

// The scale: most adjustments, not the few far ones (a first set of a minute would flatten a
// month of tenths of a second into a line); zero always on it.
std::pair<double, double> scaleFor(std::vector<double> values) {
    if (values.empty()) return {-1, 1};
    std::sort(values.begin(), values.end());
    // Leaves out a fiftieth of the values at each end: of 100 sorted values the scale runs from
    // the third to the third last, while fewer than 50 are all kept.
    const std::size_t cut = values.size() >= 20 ? values.size() / 50 : 0;
    double low = std::min(0.0, values[cut]);
    double high = std::max(0.0, values[values.size() - 1 - cut]);
    // The floor keeps the range from being empty when every value is zero. Values of 0.1 and 0.2
    // give a pad of 0.03 and so a scale from -0.03 to 0.23.
    const double pad = std::max((high - low) * 0.15, 0.005);
    return {low - pad, high + pad};
}

} // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Tavrine History"));
    resize(760, 480);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    adjusted_ = makeSeries(QStringLiteral("Adjustment"), QScatterSeries::MarkerShapeCircle,
                           QColor(31, 119, 180), 6);
    beyondScale_ = makeSeries(QStringLiteral("Adjustment beyond the scale (at its edge)"),
                              QScatterSeries::MarkerShapeRotatedRectangle, QColor(23, 190, 207), 9);
    notAdjusted_ = makeSeries(QStringLiteral("Don't Adjust (top)"),
                              QScatterSeries::MarkerShapeTriangle, QColor(255, 127, 14), 9);
    failed_ = makeSeries(QStringLiteral("Error (bottom)"), QScatterSeries::MarkerShapeRectangle,
                         QColor(214, 39, 40), 7);
    // The zero line that plot adds is not connected here, so it shows no tip.
    for (QScatterSeries* series : {adjusted_, beyondScale_, notAdjusted_, failed_}) {
        chart_->addSeries(series);
        connect(series, &QScatterSeries::hovered, this, &HistoryWindow::showTip);
    }
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(view_, 1);
}

void HistoryWindow::showHistory(const std::string& logBase) {
    showHistory(readLogHistory(logBase), logFolderOf(logBase));
}

void HistoryWindow::showHistory(const LogHistory& history, const std::string& folder) {
    const HistorySummary summary = summariseHistory(history.runs);
    QStringList lines;
    for (const std::string& line : historySummaryLines(history, summary, folder))
        lines << QString::fromStdString(line);
    summary_->setText(lines.join('\n'));
    plot(history.runs);
}

void HistoryWindow::showText(const QString& text) {
    summary_->setText(text);
    // Plotting no runs also clears the tips and leaves empty axes over the last day.
    plot({});
}

void HistoryWindow::plot(const std::vector<HistoryRun>& runs) {
    std::vector<double> values;
    for (const HistoryRun& run : runs)
        if (run.result == RunResult::Adjusted) values.push_back(run.adjustmentSeconds);
    // Built before the points, since their places depend on its final range; it joins the chart
    // only after the old axes have left.
    auto* seconds = new QValueAxis;
    const auto [lowest, highest] = scaleFor(values);
    seconds->setRange(lowest, highest);
    seconds->applyNiceNumbers(); // round ticks; the range may grow a little
    seconds->setTitleText(QStringLiteral("Adjustment (s)"));
    // Read back after the rounding, so that the test for points beyond the scale uses the range
    // really drawn.
    const double low = seconds->min(), high = seconds->max();
    // Keeps edge markers inside the plot. On a scale from -1 to 1 the band is 0.06: far
    // adjustments sit at 0.97 or -0.97, runs not adjusted at 0.94 and failed ones at -0.94.
    const double band = (high - low) * 0.03;

    QList<QPointF> adjusted, beyond, notAdjusted, failed;
    tips_.clear();
    for (const HistoryRun& run : runs) {
        const qint64 x = chartTime(run.time);
        // A run with the same millisecond as an earlier one replaces its tip.
        tips_.insert(x, QString::fromStdString(logTimeStamp(run.time) + "\n" + run.text));
        switch (run.result) {
        case RunResult::Adjusted:
            // Only the drawn height is clamped; x stays the run's own time, so the tip is still
            // found. A value exactly on the limit counts as on the scale.
            if (run.adjustmentSeconds < low || run.adjustmentSeconds > high)
                beyond.append({double(x),
                               std::clamp(run.adjustmentSeconds, low + band / 2, high - band / 2)});
            else
                adjusted.append({double(x), run.adjustmentSeconds});
            break;
        case RunResult::NotAdjusted:
            notAdjusted.append({double(x), high - band});
            break;
        case RunResult::Failed:
            failed.append({double(x), low + band});
            break;
        }
    }
    adjusted_->replace(adjusted);
    beyondScale_->replace(beyond);
    notAdjusted_->replace(notAdjusted);
    failed_->replace(failed);

    for (QAbstractAxis* axis : chart_->axes())
        chart_->removeAxis(axis);
    // Only the line series is taken out; the four scatter series fail the cast and stay with their
    // new points. removeSeries gives the ownership back, hence the delete.
    for (QAbstractSeries* series : chart_->series())
        if (qobject_cast<QLineSeries*>(series)) { // the zero line of the last plot
            chart_->removeSeries(series);
            delete series;
        }

    const qint64 day = 86400000;
    // Takes the runs as ordered from oldest to newest: the first and last entries alone set the
    // date range.
    const qint64 first =
        runs.empty() ? QDateTime::currentMSecsSinceEpoch() - day : chartTime(runs.front().time);
    // At least a millisecond after the first, so that a single run still gives a range that runs
    // forward.
    const qint64 last =
        runs.empty() ? first + day : std::max(chartTime(runs.back().time), first + 1);
    // A fiftieth of the span on each side, but no less than a minute: a single run stands in the
    // middle of about two minutes.
    const qint64 margin = std::max<qint64>((last - first) / 50, 60000);

    auto* zero = new QLineSeries;
    zero->append(double(first - margin), 0);
    zero->append(double(last + margin), 0);
    zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    chart_->addSeries(zero);
    // The legend has a marker for the line only once the chart holds it, so this must follow
    // addSeries.
    chart_->legend()->markers(zero).front()->setVisible(false);

    auto* dates = new QDateTimeAxis;
    dates->setRange(QDateTime::fromMSecsSinceEpoch(first - margin),
                    QDateTime::fromMSecsSinceEpoch(last + margin));
    const qint64 spanDays = (last - first) / day;
    dates->setFormat(spanDays >= 2 ? QStringLiteral("MM/dd") : QStringLiteral("MM/dd hh:mm"));
    // About one tick a day within limits: a span of 5 days gets 6 ticks, one of 30 days gets 9,
    // and anything under two days gets 3.
    dates->setTickCount(static_cast<int>(std::clamp<qint64>(spanDays + 1, 3, 9)));
    dates->setTitleText(QStringLiteral("Date"));
    chart_->addAxis(dates, Qt::AlignBottom);
    chart_->addAxis(seconds, Qt::AlignLeft);
    // Runs after both addAxis calls, because a series can attach only to an axis its chart already
    // holds. The zero line needs both axes too, or it would not lie at the scale's zero.
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(dates);
        series->attachAxis(seconds);
    }
}

void HistoryWindow::showTip(const QPointF& point, bool entered) {
    if (!entered) {
        QToolTip::hideText();
        return;
    }
    // Milliseconds since the epoch fit a double exactly, so the x of a point converts back to the
    // very key plot stored.
    const auto tip = tips_.constFind(static_cast<qint64>(point.x()));
    if (tip != tips_.constEnd()) QToolTip::showText(QCursor::pos(), *tip, view_);
}

QString HistoryWindow::summaryText() const {
    return summary_->text();
}

HistoryWindow::Plotted HistoryWindow::plotted() const {
    return {static_cast<int>(adjusted_->count()), static_cast<int>(beyondScale_->count()),
            static_cast<int>(notAdjusted_->count()), static_cast<int>(failed_->count())};
}

} // namespace tavrine
