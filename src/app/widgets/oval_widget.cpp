/*
 * Paints an ellipse across the whole widget from two stored colours; setColours asks for a repaint
 * only when one of them differs.
 */
#include "app/widgets/oval_widget.h"

#include <QPainter>

namespace tqm {

OvalWidget::OvalWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void OvalWidget::setColours(const QColor& fill, const QColor& border) {
    if (fill == fill_ && border == border_)
        return;
    fill_ = fill;
    border_ = border;
    update();
}

void OvalWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, 1));
    p.setBrush(fill_);
    // Half a pixel in on each side keeps the one-pixel outline within the widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace tqm
