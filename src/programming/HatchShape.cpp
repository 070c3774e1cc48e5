/*
 * Paints the shape as a rectangle outlined and hatched in the palette's window-text colour,
 * repainting whenever the style changes.
 */
#include "HatchShape.h"

#include "ProgramDisplays.h"

#include <QPainter>

namespace programming {

HatchShape::HatchShape(QWidget* parent, int fillStyle) : QWidget(parent), m_fillStyle(fillStyle) {}

void HatchShape::setFillStyle(int style) {
    m_fillStyle = style;
    update();
}

void HatchShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Every style other than UpDiagonal draws down-diagonal.
    const Qt::BrushStyle hatch =
        m_fillStyle == displays::UpDiagonal ? Qt::BDiagPattern : Qt::FDiagPattern;
    painter.setBrush(QBrush(palette().color(QPalette::WindowText), hatch));
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

} // namespace programming
