/*
 * Draws the lamp in its current kind and colour, scaled to the widget's size; the setters store a
 * value and ask for a repaint.
 */
#include "shape.h"

#include <QPainter>

namespace zr58 {

Shape::Shape(QWidget* parent) : QWidget(parent) {}

void Shape::setKind(Kind kind) {
    m_kind = kind;
    update();
}

void Shape::setBrushColor(const QColor& color) {
    if (color == m_brush) return;  // the cable search sets grey at every attempt
    m_brush = color;
    update();
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_brush);
    // Half a pixel in on each side keeps the smoothed edge inside the widget: 20 by 20 pixels give
    // a circle 19 across.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_kind == Kind::Circle) {
        const qreal side = qMin(area.width(), area.height());
        QRectF circle(0, 0, side, side);
        circle.moveCenter(area.center());
        painter.drawEllipse(circle);
    } else {
        const qreal radius = qMin(area.width(), area.height()) / 4.0;
        painter.drawRoundedRect(area, radius, radius);
    }
}

}  // namespace zr58
