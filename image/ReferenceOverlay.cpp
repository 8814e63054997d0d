/*
 * Draws a reference outline on the picture surface as a 2-pixel polygon in the overlay's pen, with
 * a circle at each point when the outline is a square; show makes it visible only for an outline
 * that is not empty.
 */
#include "image/ReferenceOverlay.h"

#include <QPainter>

namespace verimetra {

namespace {

// Room around the outline for the corner marks and the pen.
constexpr int Margin = 8;

} // namespace

ReferenceOverlay::ReferenceOverlay(QWidget* surface)
    : Overlay(QStringLiteral("shpReference"), QColor(255, 0, 255), surface)
{
    change(false, [] {});
}

void ReferenceOverlay::show(const QPolygonF& outline, bool square)
{
    change(!outline.isEmpty(), [&] {
        m_outline = outline;
        m_square = square;
    });
}

QRect ReferenceOverlay::screenRect() const
{
    // The rectangle is aligned outward and grown by Margin, so the 4-pixel corner circles and the
    // pen's width stay inside the area reported.
    return m_outline.boundingRect().toAlignedRect().adjusted(-Margin, -Margin, Margin, Margin);
}

void ReferenceOverlay::paint(QPainter& painter) const
{
    if (!isVisible()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outlinePen = pen();
    outlinePen.setWidth(2);
    painter.setPen(outlinePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(m_outline);
    if (m_square) {
        for (const QPointF& corner : m_outline) {
            painter.drawEllipse(corner, 4.0, 4.0);
        }
    }
    painter.restore();
}

} // namespace verimetra
