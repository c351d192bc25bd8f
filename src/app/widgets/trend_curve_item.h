#pragma once

#include <QGraphicsItem>
#include <QPen>
#include <QPointF>
#include <vector>

#include "window/trend_span.h"

class QChart;

namespace tqm {

// The trend's line, drawn into the chart's plot area as one path: a run of values is a
// polyline, a run of one value a dot, and nothing joins one run to the next, so every sensor
// error stays a gap however many there are. (A line series cannot leave a gap, and a series
// per run stalls the chart once there are thousands.)
class TrendCurveItem : public QGraphicsItem {
  public:
    // A child of `chart`, drawn over its plot area.
    explicit TrendCurveItem(QChart* chart);
    ~TrendCurveItem() override;
    TrendCurveItem(const TrendCurveItem&) = delete;
    TrendCurveItem& operator=(const TrendCurveItem&) = delete;

    // The runs in (tick, °C), and the span and value range the plot area shows.
    void setRuns(std::vector<std::vector<QPointF>> runs);
    void setView(TrendSpan span, double minC, double maxC);
    // The line's colour (a station's own, when several are drawn).
    void setColour(const QColor& colour);
    QColor colour() const { return pen_.color(); }
    const std::vector<std::vector<QPointF>>& runs() const { return runs_; }
    // Where a marker is drawn (chart coordinates): every value of a run whose values lie further
    // apart on the plot than kSparsePx, and every value alone, which a line alone would leave a
    // dot too small to see.
    std::vector<QPointF> markers() const;
    static constexpr qreal kSparsePx = 12;
    static constexpr qreal kMarkerRadiusPx = 3;

    // The tick at x (chart coordinates) on the plot.
    qint64 tickAt(qreal x) const;
    // Where (tick, °C) lies in chart coordinates.
    QPointF toChart(const QPointF& value) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QChart* chart_;
    QMetaObject::Connection plotAreaChanged_;
    QPen pen_;
    std::vector<std::vector<QPointF>> runs_;
    TrendSpan span_;
    double minC_ = 0;
    double maxC_ = 1;
};

}  // namespace tqm
