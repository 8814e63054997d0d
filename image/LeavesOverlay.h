#pragma once

#include "image/Overlays.h"
#include "imaging/LeafPainter.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>

namespace verimetra {

struct LeafReport;

// The leaves found in the working picture, drawn over it as paintLeaves() draws
// them: each leaf's outline, its length as a dotted line and its number at its
// centroid, "(edge)" after the number of a leaf that may be cut off.
class LeavesOverlay : public Overlay
{
    Q_OBJECT
    Q_PROPERTY(int count READ count)

public:
    explicit LeavesOverlay(QWidget* surface);

    int count() const { return static_cast<int>(m_leaves.size()); }
    // The text shown for leaf `index` (0 for the first).
    QString label(int index) const;

    // Shows the leaves of `report`, or none when it is null.
    void show(const LeafReport* report);

    void paint(QPainter& painter) const override;

private:
    QRect screenRect() const override;

    QList<LeafMark> m_leaves;
};

} // namespace verimetra
