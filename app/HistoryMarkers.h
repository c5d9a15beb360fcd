// The History plot's runs: one item over the chart's plot area that draws every run's marker
// in the shape, size and colours of its kind's series (which gives the legend its entry), and
// finds the run under the mouse by a binary search. QtCharts makes an item of every point of a
// scatter series, which for years of runs costs minutes and hundreds of megabytes; this costs a
// pass over the points, and draws each marker position of a kind once.
#pragma once

#include <QGraphicsObject>
#include <QPixmap>

#include <vector>

class QChart;
class QScatterSeries;

namespace tavrine {

class HistoryMarkers : public QGraphicsObject {
    Q_OBJECT
public:
    // Drawn in the chart, over the plot area, above its grid; `kinds` in drawing order (the
    // last on top), each drawn as its series' markers.
    HistoryMarkers(QChart* chart, const std::vector<QScatterSeries*>& kinds);

    struct Point {
        QPointF at; // on the axes: ms since the epoch, seconds
        int run;    // the index of its run
    };
    // The points of `kind`, in the order of their x.
    void setPoints(const QScatterSeries* kind, std::vector<Point> points);
    // The axes' ranges, which place the points in the plot area.
    void setRanges(double xMin, double xMax, double yMin, double yMax);
    int count(const QScatterSeries* kind) const;
    // The run whose marker lies under `chartPoint` (the topmost, then the nearest); -1: none.
    int runAt(const QPointF& chartPoint) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // The mouse came onto the marker of `run`, or (-1) left the last.
    void hovered(int run);

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    struct Kind {
        const QScatterSeries* series;
        std::vector<Point> points;
        QPixmap marker; // drawn for the device pixel ratio it holds
    };
    const QPixmap& markerOf(Kind& kind, qreal pixelRatio);
    QPointF placed(const QPointF& at) const;
    void setArea(const QRectF& area);

    std::vector<Kind> kinds_;
    QRectF area_;
    double xMin_ = 0, xMax_ = 1, yMin_ = 0, yMax_ = 1;
    int hoveredRun_ = -1;
};

} // namespace tavrine
