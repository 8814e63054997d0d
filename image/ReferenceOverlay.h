#pragma once

#include "image/Overlays.h"

#include <QPolygonF>

namespace verimetra {

// The outline of the reference object clicked, drawn over the working picture in
// magenta, with a square's four corners marked.
class ReferenceOverlay : public Overlay
{
    Q_OBJECT
    Q_PROPERTY(QPolygonF outline READ outline)

public:
    explicit ReferenceOverlay(QWidget* surface);

    const QPolygonF& outline() const { return m_outline; }
    // Shows `outline` (corners marked when `square`), or nothing when it is empty.
    void show(const QPolygonF& outline, bool square);

    void paint(QPainter& painter) const override;

private:
    QRect screenRect() const override;

    QPolygonF m_outline;
    bool m_square = false;
};

} // namespace verimetra
