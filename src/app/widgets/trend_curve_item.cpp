/*
 * Draws runs of (tick, °C) values over a chart's plot area, scaled by the span and range given to
 * setView. The setters store their values and ask for a repaint; paint then builds one path from
 * the runs and adds the markers. The conversions read the plot area at each call, so no position
 * is kept that a resize would make stale.
 */
#include "app/widgets/trend_curve_item.h"

#include <QChart>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace tqm {

namespace {
// The colour of a first line series in the chart's default theme, so the curve looks as the
// series drew it.
const QColor kCurveColour(0x20, 0x9f, 0xdf);
constexpr qreal kPenWidth = 2;
}  // namespace

TrendCurveItem::TrendCurveItem(QChart* chart)
    : QGraphicsItem(chart), chart_(chart), pen_(kCurveColour, kPenWidth) {
    pen_.setCapStyle(Qt::RoundCap);
    pen_.setJoinStyle(Qt::RoundJoin);
    // Over the grid, under nothing.
    setZValue(1000);
    plotAreaChanged_ = QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] {
        prepareGeometryChange();
        update();
    });
}

void TrendCurveItem::setColour(const QColor& colour) {
    pen_.setColor(colour);
    update();
}

TrendCurveItem::~TrendCurveItem() {
    // The item is no QObject, so the connection has the chart as its context and would outlast the
    // item, leaving the lambda with a dangling this.
    QObject::disconnect(plotAreaChanged_);
}

void TrendCurveItem::setRuns(std::vector<std::vector<QPointF>> runs) {
    runs_ = std::move(runs);
    update();
}

void TrendCurveItem::setView(TrendSpan span, double minC, double maxC) {
    span_ = span;
    minC_ = minC;
    // An empty or reversed range becomes one degree high, so toChart never divides by zero: 20 to
    // 20 is shown as 20 to 21.
    maxC_ = maxC > minC ? maxC : minC + 1;
    update();
}

qint64 TrendCurveItem::tickAt(qreal x) const {
    const QRectF plot = chart_->plotArea();
    if (plot.width() <= 0)
        return span_.from;
    // The inverse of toChart's x, not clamped to the plot: with the plot's left at 50, 400 wide,
    // and a span 1000 wide from tick 0, x = 150 gives 250.
    return span_.from +
           qint64(std::llround((x - plot.left()) / plot.width() * double(span_.width())));
}

QPointF TrendCurveItem::toChart(const QPointF& value) const {
    const QRectF plot = chart_->plotArea();
    const double w = span_.width() > 0 ? double(span_.width()) : 1.0;
    // Chart y grows downwards, so values are measured up from the bottom edge, where minC_ lies.
    return {plot.left() + (value.x() - double(span_.from)) / w * plot.width(),
            plot.bottom() - (value.y() - minC_) / (maxC_ - minC_) * plot.height()};
}

QRectF TrendCurveItem::boundingRect() const {
    return chart_->plotArea().adjusted(-kPenWidth, -kPenWidth, kPenWidth, kPenWidth);
}

std::vector<QPointF> TrendCurveItem::markers() const {
    std::vector<QPointF> at;
    for (const std::vector<QPointF>& run : runs_) {
        if (run.empty())
            continue;
        const QPointF first = toChart(run.front());
        const QPointF last = toChart(run.back());
        // Spacing is the run's average: 11 values across 130 pixels lie 13 apart, above 12, so
        // each gets a marker. A single value is tested first because size() - 1 would be zero.
        const bool sparse =
            run.size() == 1 || std::abs(last.x() - first.x()) / qreal(run.size() - 1) > kSparsePx;
        if (!sparse)
            continue;
        for (const QPointF& v : run)
            at.push_back(toChart(v));
    }
    return at;
}

void TrendCurveItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainterPath lines;
    for (const std::vector<QPointF>& run : runs_) {
        if (run.size() < 2)
            continue;
        lines.moveTo(toChart(run.front()));
        for (std::size_t i = 1; i < run.size(); ++i)
            lines.lineTo(toChart(run[i]));
    }
    painter->save();
    // Runs may reach outside the span or range; the clip cuts them at the plot's edge.
    painter->setClipRect(chart_->plotArea());
    painter->setPen(pen_);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(lines);
    // Where values are few, each is a marker, a value alone between two errors included.
    painter->setBrush(pen_.color());
    for (const QPointF& m : markers())
        painter->drawEllipse(m, kMarkerRadiusPx, kMarkerRadiusPx);
    painter->restore();
}

}  // namespace tqm
