#include "analysis/PlaneMeasure.h"

#include "analysis/ConvexHull.h"

#include "analysis/LeafSplit.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace verimetra {

namespace {

// The sum of the plane areas of pixels x0 .. x1 of row y: |det H| / w^3 at each
// pixel's centre. Along a row w changes by h6 a pixel; the sum is taken as the
// integral of 1 / w^3 across the run's pixels, which it matches to a part in 10^8
// for the slopes of a picture taken at a slant, in a constant time per run.
double runArea(const PlaneMap& plane, int y, int x0, int x1)
{
    const double step = plane.coefficients()[6];
    const double wFrom = plane.denominator(x0, y + 0.5);     // left edge of the first pixel
    const double wTo = plane.denominator(x1 + 1.0, y + 0.5); // right edge of the last
    const double det = std::abs(plane.determinant());
    if (std::abs(step * double(x1 - x0 + 1)) < 1e-9 * std::abs(wFrom)) {
        const double w = (wFrom + wTo) / 2;
        return det * double(x1 - x0 + 1) / std::abs(w * w * w);
    }
    // The integral of w^-3 dx from wFrom to wTo, dx = dw / step.
    return det * std::abs((1 / (wFrom * wFrom) - 1 / (wTo * wTo)) / (2 * step));
}

struct Run
{
    int y = 0;
    int x0 = 0;
    int x1 = 0;
};

int rootOf(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

struct SetSum
{
    qint64 pixels = 0;
    double area = 0;
    QRect bounds;
};

// The largest distance between two of `points` and the extent across it, on the
// plane when `plane` is given.
void feret(const QPolygonF& outline, const PlaneMap* plane, double& length, double& width)
{
    QPolygonF points;
    points.reserve(outline.size());
    for (const QPointF& p : outline) {
        points << (plane ? plane->map(p) : p);
    }
    length = 0;
    width = 0;
    if (points.size() < 2) {
        return;
    }
    const auto [i, j] = farthestPair(points.constData(), size_t(points.size()));
    const QPointF from = points[qsizetype(i)];
    const QPointF to = points[qsizetype(j)];
    length = std::hypot(from.x() - to.x(), from.y() - to.y());
    if (length <= 0) {
        return;
    }
    const double ux = (to.x() - from.x()) / length;
    const double uy = (to.y() - from.y()) / length;
    double low = 0;
    double high = 0;
    for (const QPointF& p : points) {
        const double across = -uy * (p.x() - from.x()) + ux * (p.y() - from.y());
        low = std::min(low, across);
        high = std::max(high, across);
    }
    width = high - low;
}

} // namespace

double planeAreaOfCounted(const QImage& counted, const PixelSpan& span, const PlaneMap& plane)
{
    double area = 0;
    std::vector<PixelRange> runs;
    for (int y = span.y0; y <= span.y1; ++y) {
        runs.clear();
        appendCountedRuns(counted, y, span.x0, span.x1, runs);
        for (const PixelRange& run : runs) {
            area += runArea(plane, y, run.first, run.last);
        }
    }
    return area;
}

double planeAreaOfCounted(const CountedRuns& runs, const PlaneMap& plane)
{
    double area = 0;
    const int rows = runs.span.y1 - runs.span.y0 + 1;
    for (int r = 0; r < rows && size_t(r) + 1 < runs.rowStart.size(); ++r) {
        for (int k = runs.rowStart[size_t(r)]; k < runs.rowStart[size_t(r) + 1]; ++k) {
            const PixelRange& run = runs.runs[size_t(k)];
            area += runArea(plane, runs.span.y0 + r, run.first, run.last);
        }
    }
    return area;
}

namespace {

// The plane area of the leaf's own pixels: the 8-connected sets of counted pixels
// within its bounds are found, and the one of its bounds and pixels is the leaf
// (a leaf lies whole within its bounds); none when no set is (a leaf cut from
// touching ones).
// The runs of counted pixels of row `y` from column x0 to x1: from `runs` when they
// hold the row, else found in `counted`.
void rowRunsOf(const QImage& counted, const CountedRuns* runs, int y, int x0, int x1,
               std::vector<PixelRange>& into)
{
    const PixelSpan* span = runs ? &runs->span : nullptr;
    if (!span || y < span->y0 || y > span->y1 || x0 < span->x0 || x1 > span->x1 ||
        runs->rowStart.size() != size_t(span->y1 - span->y0 + 2)) {
        appendCountedRuns(counted, y, x0, x1, into);
        return;
    }
    appendCountedRuns(*runs, y, x0, x1, into);
}

std::optional<double> exactLeafArea(const QImage& counted, const CountedRuns* countedRuns,
                                    const LeafShape& leaf, const PlaneMap& plane)
{
    const QRect within = leaf.bounds & counted.rect();
    std::vector<Run> runs;
    std::vector<int> parent;
    std::vector<double> runAreas;
    size_t previousFirst = 0;
    size_t previousEnd = 0;
    std::vector<PixelRange> rowRuns;
    for (int y = within.top(); y <= within.bottom() && !within.isEmpty(); ++y) {
        rowRuns.clear();
        rowRunsOf(counted, countedRuns, y, within.left(), within.right(), rowRuns);
        const size_t first = runs.size();
        for (const PixelRange& found : rowRuns) {
            const int index = int(runs.size());
            runs.push_back({y, found.first, found.last});
            runAreas.push_back(runArea(plane, y, found.first, found.last));
            parent.push_back(index);
            for (size_t p = previousFirst; p < previousEnd; ++p) {
                if (runs[p].x0 <= found.last + 1 && runs[p].x1 >= found.first - 1) {
                    const int a = rootOf(parent, int(p));
                    const int b = rootOf(parent, index);
                    if (a != b) {
                        parent[size_t(std::max(a, b))] = std::min(a, b);
                    }
                }
            }
        }
        previousFirst = first;
        previousEnd = runs.size();
    }
    QHash<int, SetSum> sets;
    for (int i = 0; i < int(runs.size()); ++i) {
        SetSum& set = sets[rootOf(parent, i)];
        set.pixels += runs[size_t(i)].x1 - runs[size_t(i)].x0 + 1;
        set.area += runAreas[size_t(i)];
        set.bounds |= QRect(QPoint(runs[size_t(i)].x0, runs[size_t(i)].y),
                            QPoint(runs[size_t(i)].x1, runs[size_t(i)].y));
    }
    for (const SetSum& set : std::as_const(sets)) {
        if (set.pixels == leaf.pixels && set.bounds == leaf.bounds) {
            return set.area;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<double> planeAreaOfLeaf(const QImage& counted, const LeafShape& leaf,
                                      const PlaneMap& plane, const CountedRuns* runs)
{
    return exactLeafArea(counted, runs, leaf, plane);
}

double placeOnPlane(LeafReport& report, const QImage& counted, const PixelSpan& span,
                    const PlaneMap& plane, std::optional<double> countedArea,
                    const CountedRuns* runs)
{
    qint64 otherPixels = report.split.speckPixels + report.split.edgePixels;
    for (qsizetype i = 0; i < report.split.leaves.size() && i < report.values.size(); ++i) {
        const LeafShape& leaf = report.split.leaves[i];
        const double outlineArea = shoelaceArea(leaf.outline);
        // The mean plane area of a pixel of the leaf: over its outline, or at its
        // centroid for a leaf too thin to have one.
        const double meanPixelArea = outlineArea >= 4
                                         ? plane.polygonArea(leaf.outline) / outlineArea
                                         : plane.areaAt(leaf.centroid.x(), leaf.centroid.y());
        const double area =
            exactLeafArea(counted, runs, leaf, plane).value_or(double(leaf.pixels) * meanPixelArea);
        const double meanLength = std::sqrt(meanPixelArea);
        LeafValues& values = report.values[i];
        report.areas[i] = area;
        values.holesArea = double(leaf.holePixels) * meanPixelArea;
        values.filledArea = area + values.holesArea;
        values.holesPercent =
            values.filledArea > 0 ? 100.0 * values.holesArea / values.filledArea : 0;
        // Lengths along the outline: the leaf's own measure in pixels, times how much
        // longer the outline is on the plane than in the picture.
        const double pictureOutline = PlaneMap().closedLength(leaf.outline);
        values.perimeter = pictureOutline > 0
                               ? leaf.perimeter * plane.closedLength(leaf.outline) / pictureOutline
                               : leaf.perimeter * meanLength;
        // The outline's points on its convex hull: the Feret measures need no others.
        const std::vector<QPointF> corners =
            convexHull(std::vector<QPointF>(leaf.outline.begin(), leaf.outline.end()));
        const QPolygonF hull(QList<QPointF>(corners.begin(), corners.end()));
        double pictureLength = 0;
        double pictureWidth = 0;
        double planeLength = 0;
        double planeWidth = 0;
        feret(hull, nullptr, pictureLength, pictureWidth);
        feret(hull, &plane, planeLength, planeWidth);
        values.length = pictureLength > 0 ? leaf.length * planeLength / pictureLength
                                          : leaf.length * meanLength;
        values.width =
            pictureWidth > 0 ? leaf.width * planeWidth / pictureWidth : leaf.width * meanLength;
        values.circularity =
            values.perimeter > 0
                ? std::min(1.0, 4 * std::numbers::pi * area / (values.perimeter * values.perimeter))
                : 0;
        values.aspectRatio = values.width > 0 ? values.length / values.width : 0;
    }
    // The specks and the leaves left out share the rest by their pixels: of the
    // counted area when it is given, else each of their pixels weighs the area on the
    // plane of a pixel at the middle of the span (they are small, and found nowhere
    // else).
    double leaves = 0;
    for (const double area : std::as_const(report.areas)) {
        leaves += area;
    }
    const double perOther =
        countedArea
            ? (otherPixels > 0 ? std::max(0.0, *countedArea - leaves) / double(otherPixels) : 0)
            : plane.areaAt((span.x0 + span.x1 + 1) / 2.0, (span.y0 + span.y1 + 1) / 2.0);
    report.specksArea = double(report.split.speckPixels) * perOther;
    report.edgeArea = double(report.split.edgePixels) * perOther;
    for (LeafValues& values : report.values) {
        values.specksArea = report.specksArea;
        values.edgeArea = report.edgeArea;
    }
    return leaves + report.specksArea + report.edgeArea;
}

} // namespace verimetra
