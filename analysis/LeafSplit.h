#pragma once

#include "analysis/Region.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRect>

#include <cstdint>
#include <vector>

namespace verimetra {

// Pixels x0 .. x1 of row y.
struct LeafRun
{
    int y = 0;
    int x0 = 0;
    int x1 = -1;
};

// One leaf of a split, in pixels of the picture split (positions from its
// top-left corner, the pixel (x, y) covering x .. x + 1 and y .. y + 1).
struct LeafShape
{
    int number = 0;        // 1 for the first, row by row as splitLeaves() orders them
    qint64 pixels = 0;     // counted pixels of the leaf
    qint64 holePixels = 0; // uncounted pixels it encloses
    double perimeter = 0;  // the outer outline's length
    double length = 0;     // the largest Feret diameter
    double width = 0;      // the extent perpendicular to the length
    double hullArea = 0;   // the area of its convex hull, each pixel a disk one pixel wide
    QPointF lengthFrom;    // the two ends of the length
    QPointF lengthTo;
    QPointF centroid;         // the mean of the centres of its pixels
    QRect bounds;             // the pixels it spans
    bool touchesEdge = false; // it has pixels on the region's first or last row or column
    QPolygonF outline;        // its outer outline through the centres of its edge pixels
    // A leaf cut apart from the leaves it touched (SplitOptions::splitTouching): no
    // connected set of its own, so its pixels are kept, as runs of its rows in the
    // picture split, for what is measured of them later (their colours).
    bool cutApart = false;
    std::vector<LeafRun> cutRuns;
};

// The counted pixels of a region split into leaves and specks.
struct LeafSplit
{
    QList<LeafShape> leaves;
    qint64 specks = 0;        // sets of counted pixels smaller than the minimum
    qint64 speckPixels = 0;   // their pixels together
    qint64 countedPixels = 0; // every counted pixel: the leaves' and the specks'
    qint64 edgeLeaves = 0;    // leaves at the region's edge left out (SplitOptions::excludeEdge)
    qint64 edgePixels = 0;    // their pixels together
    qint64 cuts = 0;          // cuts made between touching leaves (SplitOptions::splitTouching)
};

// What the split does beyond the plain split into 8-connected sets.
struct SplitOptions
{
    // Cut leaves that touch apart where they meet (see cutTouchingLeaves()).
    bool splitTouching = false;
    // Leave out the leaves that reach the region's edge: a scanner's dark edge
    // strips and leaves cut off by the border. Their number and pixels are kept.
    bool excludeEdge = false;
    // The picture as loaded, before the conversion, of the same size as the one
    // split: the cut also weighs the colours of the two sides. May be null.
    const QImage* colours = nullptr;
};

// Whether a pixel of a Format_RGB32 picture was counted: the count marks counted
// pixels red (colour value 255).
inline bool isCountedPixel(QRgb pixel)
{
    return (pixel & 0x00FFFFFFu) == 0x00FF0000u;
}

// Splits the counted pixels of `span` in `picture` (which the count has marked)
// into leaves:
// - a leaf is an 8-connected set of counted pixels of at least `minLeafPixels`;
//   smaller sets are specks, counted apart;
// - a hole of a leaf is a 4-connected set of uncounted pixels of the span that
//   does not reach the span's border and that the leaf encloses;
// - leaves are numbered row by row: a row is a band of the picture between two
//   horizontal lines that cross no leaf; rows go from the top down, and within a
//   row leaves go from left to right by their centroids. (A leaf as tall as two
//   rows joins them into one.)
// Only the span is read; pixels outside it count as uncounted.
LeafSplit splitLeaves(const QImage& picture, const PixelSpan& span, double minLeafPixels);

// The same split, then touching leaves cut apart and leaves at the edge left out
// as `options` asks; with no option set, exactly the plain split. The leaves and
// the leaves left out at the edge and the specks still make up the counted pixels.
LeafSplit splitLeaves(const QImage& picture, const PixelSpan& span, double minLeafPixels,
                      const SplitOptions& options);

// Columns first .. last of one row, both included.
struct PixelRange
{
    int first = 0;
    int last = -1;
};

// Appends the runs of counted pixels of row `y` of `picture` (Format_RGB32 or
// Format_ARGB32) from column x0 to x1 (on the picture) to `runs`, from left to
// right, found as splitLeaves() finds them.
void appendCountedRuns(const QImage& picture, int y, int x0, int x1, std::vector<PixelRange>& runs);

// The runs of counted pixels of a span's rows, found row by row while each row is
// fresh in the cache (the split then does not read the picture again to find them).
struct CountedRuns
{
    PixelSpan span;               // the span whose rows are in order below
    std::vector<PixelRange> runs; // every row's runs from left to right, row after row
    std::vector<int> rowStart;    // the index of each row's first run, and the end
};

// The same from runs already found: those of `counted` on row `y` cut to columns x0
// to x1; none when the row is not among the span's.
void appendCountedRuns(const CountedRuns& counted, int y, int x0, int x1,
                       std::vector<PixelRange>& runs);

// Starts `counted` for `span` (on the picture), with no row yet.
void startCountedRuns(CountedRuns& counted, const PixelSpan& span);
// Appends the runs of counted pixels of the next row `y` of `counted.span` in
// `picture`, as appendCountedRuns() finds them.
void appendCountedRow(CountedRuns& counted, const QImage& picture, int y);
// The same from the marks of the next row's pixels of the span (one for each, as the
// count would mark them), kept elsewhere than in the picture.
void appendCountedRow(CountedRuns& counted, const std::uint32_t* marks);

// splitLeaves() with the counted pixels' runs of every row of `counted.span` already
// found (by appendCountedRow() over the picture as it is now): the same split.
LeafSplit splitLeaves(const QImage& picture, const CountedRuns& counted, double minLeafPixels,
                      const SplitOptions& options);

// The same split from the runs alone, the picture unread: every row's runs of
// `counted.span` found, the leaves at the edge left out with `excludeEdge`. (Cutting
// touching leaves apart needs the picture's marks and colours.)
LeafSplit splitLeaves(const CountedRuns& counted, double minLeafPixels, bool excludeEdge);

// Orders `leaves` and numbers them from 1 row by row, as splitLeaves() does.
void numberLeavesRowByRow(QList<LeafShape>& leaves);

} // namespace verimetra
