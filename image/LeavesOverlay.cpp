/*
 * Holds the marks of one LeafReport's leaves and paints them over the picture surface through
 * paintLeaves(). show() rebuilds the marks inside change(), passing whether the report has any
 * leaves, and screenRect() reports the area they cover, widened for labels.
 */
#include "image/LeavesOverlay.h"

#include "analysis/LeafReport.h"

#include <QPainter>
#include <QWidget>

namespace verimetra {

namespace {

const QColor LeafColour(0, 80, 255);

// Room around a leaf for its label and the width of its pen.
constexpr int LabelMargin = 48;

} // namespace

LeavesOverlay::LeavesOverlay(QWidget* surface)
    : Overlay(QStringLiteral("shpLeaves"), LeafColour, surface)
{
    change(false, [] {});
}

QString LeavesOverlay::label(int index) const
{
    // An index outside the marks gives an empty string.
    return index >= 0 && index < m_leaves.size() ? leafLabel(m_leaves[index]) : QString();
}

void LeavesOverlay::show(const LeafReport* report)
{
    change(report && !report->split.leaves.isEmpty(),
           [&] { m_leaves = report ? leafMarks(report->split) : QList<LeafMark>(); });
}

QRect LeavesOverlay::screenRect() const
{
    QRect area;
    for (const LeafMark& leaf : m_leaves) {
        // Each leaf's bounds grow by LabelMargin on every side before they are joined; with no
        // leaves the result is an empty rectangle.
        area |= leaf.bounds.toAlignedRect().adjusted(-LabelMargin, -LabelMargin, LabelMargin,
                                                     LabelMargin);
    }
    return area;
}

void LeavesOverlay::paint(QPainter& painter) const
{
    if (isVisible()) {
        paintLeaves(painter, m_leaves, LeafNumbers::Text, true);
    }
}

} // namespace verimetra
