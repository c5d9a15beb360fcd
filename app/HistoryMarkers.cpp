/*
 * Places runs by linear scaling from the axes' ranges to the plot area, stamps a prepared pixmap
 * for each, and maps the mouse back to a run. Points, ranges and area may be set in whatever
 * order, since each setter only stores its values and asks for a repaint. paint() and runAt() both
 * go through placed(), so a marker is found where it is drawn, to within the rounding to a pixel.
 */
#include "app/HistoryMarkers.h"

#include <QChart>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QPolygonF>
#include <QScatterSeries>

#include <algorithm>
#include <cmath>

namespace tavrine {
namespace {

// The marker's outline in a box of `size` at the origin, as the series draws its shape.
void drawShape(QPainter& painter, QScatterSeries::MarkerShape shape, qreal size) {
    const qreal h = size / 2;
    switch (shape) {
    case QScatterSeries::MarkerShapeCircle:
        painter.drawEllipse(QRectF(0, 0, size, size));
        break;
    case QScatterSeries::MarkerShapeRotatedRectangle:
        painter.drawPolygon(QPolygonF({{h, 0}, {size, h}, {h, size}, {0, h}}));
        break;
    case QScatterSeries::MarkerShapeTriangle:
        painter.drawPolygon(QPolygonF({{h, 0}, {size, size}, {0, size}}));
        break;
    default:
        painter.drawRect(QRectF(0, 0, size, size));
        break;
    }
}

} // namespace

HistoryMarkers::HistoryMarkers(QChart* chart, const std::vector<QScatterSeries*>& kinds)
    : QGraphicsObject(chart) {
    for (const QScatterSeries* series : kinds)
        kinds_.push_back({series, {}, {}});
    // Above the plot area's background, grid and axes, where the chart draws its series.
    setZValue(4);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::NoButton);
    // Drawn again only when the points or the plot area change, not whenever a tip or the
    // legend repaints a part of the view.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    connect(chart, &QChart::plotAreaChanged, this, &HistoryMarkers::setArea);
    setArea(chart->plotArea());
}

void HistoryMarkers::setPoints(const QScatterSeries* kind, std::vector<Point> points) {
    for (Kind& k : kinds_)
        if (k.series == kind) k.points = std::move(points);
    // Run numbers are indices into the new set from here on. Were the old one kept, moving onto a
    // new run with the same number would emit no signal.
    hoveredRun_ = -1;
    update();
}

void HistoryMarkers::setRanges(double xMin, double xMax, double yMin, double yMax) {
    xMin_ = xMin;
    // An empty range would make placed() divide by zero, so 5 to 5 becomes 5 to 6.
    xMax_ = xMax > xMin ? xMax : xMin + 1;
    yMin_ = yMin;
    yMax_ = yMax > yMin ? yMax : yMin + 1;
    update();
}

void HistoryMarkers::setArea(const QRectF& area) {
    // Must come before area_ changes: boundingRect() returns area_, and the scene has to learn of
    // the old bounds first.
    prepareGeometryChange();
    area_ = area;
    update();
}

int HistoryMarkers::count(const QScatterSeries* kind) const {
    for (const Kind& k : kinds_)
        if (k.series == kind) return static_cast<int>(k.points.size());
    return 0;
}

QRectF HistoryMarkers::boundingRect() const {
    return area_;
}

QPointF HistoryMarkers::placed(const QPointF& at) const {
    // y grows downwards on screen, so it is measured up from the bottom: with the bottom at 120, a
    // height of 100 and a range of -1 to 1, 0.5 lands at 120 - 0.75 * 100 = 45.
    return {area_.left() + (at.x() - xMin_) / (xMax_ - xMin_) * area_.width(),
            area_.bottom() - (at.y() - yMin_) / (yMax_ - yMin_) * area_.height()};
}

const QPixmap& HistoryMarkers::markerOf(Kind& kind, qreal pixelRatio) {
    // Only the pixel ratio is compared, so the series' size, shape and colours must be settled
    // before the first paint.
    if (!kind.marker.isNull() && kind.marker.devicePixelRatio() == pixelRatio) return kind.marker;
    const QScatterSeries& series = *kind.series;
    const qreal size = series.markerSize();
    const qreal pen = std::max<qreal>(series.pen().widthF(), 1);
    // Odd, so that the marker's centre falls on a pixel's.
    const int box = static_cast<int>(std::ceil(size + pen)) | 1;
    kind.marker = QPixmap(QSize(box, box) * pixelRatio);
    kind.marker.setDevicePixelRatio(pixelRatio);
    kind.marker.fill(Qt::transparent);
    QPainter painter(&kind.marker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(series.pen());
    painter.setBrush(series.brush());
    // Centres the shape in its box: a size of 9 and a pen of 1 need 10 pixels, made 11, which
    // leaves 1 on each side for the outline.
    painter.translate((box - size) / 2, (box - size) / 2);
    drawShape(painter, series.markerShape(), size);
    return kind.marker;
}

void HistoryMarkers::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (area_.isEmpty()) return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->setClipRect(area_);
    // Markers of one kind on one pixel look as one: each pixel is drawn on once, so years of
    // runs cost a pass over their points, not a drawing each.
    const long width = std::lround(std::ceil(area_.width())) + 1;
    // One more than the size, as both edges count: an area 100 pixels high has rows 0 to 100.
    const long height = std::lround(std::ceil(area_.height())) + 1;
    std::vector<unsigned char> drawn;
    for (Kind& kind : kinds_) {
        const QPixmap& marker = markerOf(kind, ratio);
        const QPointF half(marker.deviceIndependentSize().width() / 2,
                           marker.deviceIndependentSize().height() / 2);
        // Cleared for each kind, so that a later kind still draws over an earlier one on the same
        // pixel.
        drawn.assign(static_cast<std::size_t>(width * height), 0);
        for (const Point& point : kind.points) {
            const QPointF at = placed(point.at) - area_.topLeft();
            const long x = std::lround(at.x()), y = std::lround(at.y());
            if (x < 0 || y < 0 || x >= width || y >= height) continue; // off the plot
            unsigned char& cell = drawn[static_cast<std::size_t>(y * width + x)];
            if (cell) continue;
            cell = 1;
            // Drawn at the rounded position, the one its cell stands for, so that skipped points
            // would have looked the same.
            painter->drawPixmap(area_.topLeft() + QPointF(x, y) - half, marker);
        }
    }
}

int HistoryMarkers::runAt(const QPointF& chartPoint) const {
    // contains() is false for an area without width, so the divisions below never meet a zero.
    if (!area_.contains(chartPoint)) return -1;
    const double xAt = xMin_ + (chartPoint.x() - area_.left()) / area_.width() * (xMax_ - xMin_);
    // Backwards through the drawing order: the first kind with a hit is the topmost one, even if a
    // marker beneath it is nearer.
    for (auto kind = kinds_.rbegin(); kind != kinds_.rend(); ++kind) {
        const qreal reach = kind->series->markerSize() / 2;
        const double xReach = reach / area_.width() * (xMax_ - xMin_);
        // Needs the points sorted by x. The marker's reach is turned into axis units to bound the
        // search: 3 pixels on a plot 600 wide that spans 30 days are 0.15 days to either side.
        auto point = std::lower_bound(kind->points.begin(), kind->points.end(), xAt - xReach,
                                      [](const Point& p, double x) { return p.at.x() < x; });
        int nearest = -1;
        qreal nearestDistance = 0;
        for (; point != kind->points.end() && point->at.x() <= xAt + xReach; ++point) {
            const QPointF offset = placed(point->at) - chartPoint;
            // The hit area is the square around the marker, whatever its shape.
            if (std::abs(offset.x()) > reach || std::abs(offset.y()) > reach) continue;
            const qreal distance = QPointF::dotProduct(offset, offset);
            if (nearest < 0 || distance < nearestDistance) {
                nearest = point->run;
                nearestDistance = distance;
            }
        }
        if (nearest >= 0) return nearest;
    }
    return -1;
}

void HistoryMarkers::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    // The item stays at its parent's origin, so its own coordinates are the chart's.
    const int run = runAt(event->pos());
    if (run == hoveredRun_) return;
    hoveredRun_ = run;
    emit hovered(run);
}

void HistoryMarkers::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    // If the last move already reported -1, there is nothing left to tell.
    if (hoveredRun_ < 0) return;
    hoveredRun_ = -1;
    emit hovered(-1);
}

} // namespace tavrine
