/*
 * Shows one history at a time as a summary and a plot. Requests come in through showHistory() or
 * awaitServiceHistory(); both put up a waiting text at once and leave the reading to the loader,
 * whose callback draws the result and emits shown(). draw() is the one place that replaces the
 * runs, points and axes, so these agree with each other. The markers refer to runs by their index
 * in runs_, which the tips look up. asks_ numbers the requests so that a late service answer can
 * be told from the current one.
 */
#include "app/HistoryWindow.h"

#include "app/HistoryLoader.h"
#include "app/HistoryMarkers.h"
#include "app/PreparedHistory.h"
#include "core/rtl/DateTimeText.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPointer>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace tavrine {
namespace {

// The series has no parent yet; the chart takes ownership when it is added.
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
    // The series give the legend its entries; the markers draw their points.
    for (QScatterSeries* series : {adjusted_, beyondScale_, notAdjusted_, failed_})
        chart_->addSeries(series);
    // Listed in drawing order: where markers overlap, errors lie on top and ordinary adjustments
    // at the bottom.
    markers_ = new HistoryMarkers(chart_, {adjusted_, beyondScale_, notAdjusted_, failed_});
    connect(markers_, &HistoryMarkers::hovered, this, &HistoryWindow::showTip);
    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    // The loader calls this on the GUI thread, so it may touch widgets. draw() moves the runs out
    // of the history it is given.
    loader_ = new HistoryLoader(
        [this](PreparedHistory& history) {
            draw(history);
            emit shown();
        },
        this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(view_, 1);
}

void HistoryWindow::showHistory(const std::string& logBase) {
    // Makes a service answer still on its way out of date. A log job under way needs no such
    // count, as load() supersedes it.
    ++asks_;
    showWaiting(QStringLiteral("Reading the logs in %1...")
                    .arg(QString::fromStdString(logFolderOf(logBase))));
    // The path is copied into the job, which runs on another thread after this call has returned.
    loader_->load([logBase] { return prepareLogHistory(logBase); });
}

std::function<void(ServiceHistoryReply)> HistoryWindow::awaitServiceHistory(const QString& text) {
    const int asked = ++asks_;
    // No job replaces the old one until the service answers, so without this an earlier load could
    // finish meanwhile and overwrite the waiting text.
    loader_->drop();
    showWaiting(text);
    return [window = QPointer<HistoryWindow>(this), asked](ServiceHistoryReply reply) {
        // The window is checked first, as it may have been deleted by now. If this was request 3
        // and asks_ has reached 4, the answer is ignored.
        if (!window || window->asks_ != asked) return;
        window->loader_->load([reply = std::move(reply)] { return prepareServiceHistory(reply); });
    };
}

void HistoryWindow::showWaiting(const QString& text) {
    // Drawn as a history without runs, which also clears the last plot. shown() is not emitted,
    // since this is not yet the result.
    PreparedHistory none = preparedText(text);
    draw(none);
}

void HistoryWindow::draw(PreparedHistory& history) {
    summary_->setText(history.summary);
    runs_ = std::move(history.runs);

    auto* seconds = new QValueAxis;
    seconds->setRange(history.scaleLow, history.scaleHigh);
    seconds->applyNiceNumbers(); // round ticks; the range may grow a little
    seconds->setTitleText(QStringLiteral("Adjustment (s)"));
    // Read back after the rounding: the runs are sorted by the range the axis really has, not the
    // one asked for.
    const double low = seconds->min(), high = seconds->max();
    // On a scale of -1 to 1 the band is 0.06: runs not adjusted go at 0.94, failed ones at -0.94,
    // and an adjustment of 60 seconds at 0.97, so the rows stay apart and off the very edge.
    const double band = (high - low) * 0.03;

    std::vector<HistoryMarkers::Point> adjusted, beyond, notAdjusted, failed;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const HistoryRun& run = runs_[i];
        // times runs parallel to the runs, one entry for each, in the same order.
        const double x = static_cast<double>(history.times[i]);
        const int index = static_cast<int>(i);
        switch (run.result) {
        case RunResult::Adjusted:
            if (run.adjustmentSeconds < low || run.adjustmentSeconds > high)
                beyond.push_back(
                    {{x, std::clamp(run.adjustmentSeconds, low + band / 2, high - band / 2)},
                     index});
            else
                adjusted.push_back({{x, run.adjustmentSeconds}, index});
            break;
        case RunResult::NotAdjusted:
            notAdjusted.push_back({{x, high - band}, index});
            break;
        case RunResult::Failed:
            failed.push_back({{x, low + band}, index});
            break;
        }
    }
    // setPoints() wants its points in the order of x. The loop keeps the order of the runs, so
    // these must come sorted by time.
    markers_->setPoints(adjusted_, std::move(adjusted));
    markers_->setPoints(beyondScale_, std::move(beyond));
    markers_->setPoints(notAdjusted_, std::move(notAdjusted));
    markers_->setPoints(failed_, std::move(failed));

    for (QAbstractAxis* axis : chart_->axes())
        chart_->removeAxis(axis);
    for (QAbstractSeries* series : chart_->series())
        if (qobject_cast<QLineSeries*>(series)) { // the zero line of the last plot
            // removeSeries() hands the series back to the caller, hence the delete.
            chart_->removeSeries(series);
            delete series;
        }

    const qint64 day = 86400000;
    const qint64 first =
        runs_.empty() ? QDateTime::currentMSecsSinceEpoch() - day : history.times.front();
    // Without runs the plot covers the day up to now. A single run would give a span of zero, so
    // the end is at least 1 ms after the start.
    const qint64 last = runs_.empty() ? first + day : std::max(history.times.back(), first + 1);
    // A fiftieth of the span, 2 days for 100, but at least a minute, which keeps the first and
    // last markers off the sides.
    const qint64 margin = std::max<qint64>((last - first) / 50, 60000);

    auto* zero = new QLineSeries;
    zero->append(double(first - margin), 0);
    zero->append(double(last + margin), 0);
    zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    chart_->addSeries(zero);
    // The legend has an entry for the line only once the chart holds it.
    chart_->legend()->markers(zero).front()->setVisible(false);

    auto* dates = new QDateTimeAxis;
    dates->setRange(QDateTime::fromMSecsSinceEpoch(first - margin),
                    QDateTime::fromMSecsSinceEpoch(last + margin));
    const qint64 spanDays = (last - first) / day;
    // Under two whole days the ticks would repeat the same date, so the time is added.
    dates->setFormat(spanDays >= 2 ? QStringLiteral("MM/dd") : QStringLiteral("MM/dd hh:mm"));
    // About one tick a day within limits: a span of 5 days gets 6, one of 30 days gets 9, and less
    // than 2 days gets 3.
    dates->setTickCount(static_cast<int>(std::clamp<qint64>(spanDays + 1, 3, 9)));
    dates->setTitleText(QStringLiteral("Date"));
    chart_->addAxis(dates, Qt::AlignBottom);
    chart_->addAxis(seconds, Qt::AlignLeft);
    // The axes must already belong to the chart here. The zero line is among the series too, and
    // without the axes it would not follow their scale.
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(dates);
        series->attachAxis(seconds);
    }
    // The same limits as the two axes, or the markers would not match the ticks. If the new axes
    // change the plot area, the markers hear of it by the chart's signal.
    markers_->setRanges(double(first - margin), double(last + margin), low, high);
}

QString HistoryWindow::tipOf(int run) const {
    // The index is not checked: callers must sort out -1 first.
    const HistoryRun& shown = runs_[static_cast<std::size_t>(run)];
    return QString::fromStdString(logTimeStamp(shown.time) + "\n" + shown.text);
}

void HistoryWindow::showTip(int run) {
    if (run < 0)
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), tipOf(run), view_);
}

QString HistoryWindow::tipAt(const QPoint& viewPoint) const {
    // From the view to the scene to the chart, whose coordinates runAt() takes.
    const int run = markers_->runAt(chart_->mapFromScene(view_->mapToScene(viewPoint)));
    return run < 0 ? QString() : tipOf(run);
}

QString HistoryWindow::summaryText() const {
    return summary_->text();
}

HistoryWindow::Plotted HistoryWindow::plotted() const {
    // Counts the points handed over, not the markers painted: two runs on one pixel count as two.
    return {markers_->count(adjusted_), markers_->count(beyondScale_),
            markers_->count(notAdjusted_), markers_->count(failed_)};
}

} // namespace tavrine
