#pragma once

#include "analysis/LeafSplit.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>

class QPainter;

namespace verimetra {

// One leaf as it is drawn, in the coordinates of what it is drawn on.
struct LeafMark
{
    QPolygonF outline;
    QPointF lengthFrom;
    QPointF lengthTo;
    QPointF centroid;
    QRectF bounds;
    int number = 0;
    bool atEdge = false;
};

// How the numbers are written: in a font (the window), or in blocks of pixels, which
// need no font and no display (the batch's pictures for checking).
enum class LeafNumbers
{
    Text,
    Blocks,
};

// The leaves of `split` mapped by `toTarget` (from pixels of the picture split).
QList<LeafMark> leafMarks(const LeafSplit& split, const QTransform& toTarget = QTransform());

// A leaf's label: its number, with "(edge)" after it where it reaches the region's
// edge and may be cut off (in blocks, the number alone).
QString leafLabel(const LeafMark& leaf);

// Draws the leaves, in the window and on the batch's pictures for checking alike:
// each outline in blue (dashed orange where the leaf reaches the region's edge), its
// length as a dotted line when `lengths`, and its label in a white box at its
// centroid; each speck centre in `specks` is ringed in magenta.
void paintLeaves(QPainter& painter, const QList<LeafMark>& leaves, LeafNumbers numbers,
                 bool lengths, const QList<QPointF>& specks = {});

} // namespace verimetra
