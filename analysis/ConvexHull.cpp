/*
 * Builds the convex hull of floating-point points by Andrew's monotone chain and finds, by trying
 * every pair, the two points farthest apart; cross() gives the turn sign that both chains of the
 * hull test. The two functions share no state.
 */
#include "analysis/ConvexHull.h"

#include <algorithm>
#include <cmath>

namespace verimetra {

namespace {

// Twice the signed area of triangle o, a, b: its sign tells which way o→a→b turns, and zero means
// the three lie on one line.
double cross(QPointF o, QPointF a, QPointF b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

} // namespace

std::vector<QPointF> convexHull(std::vector<QPointF> points)
{
    // Sorted by y, then by x, so the first point has the smallest y and, among those, the smallest
    // x; equal points end up next to each other, where std::unique drops them.
    std::sort(points.begin(), points.end(), [](QPointF a, QPointF b) {
        return a.y() < b.y() || (a.y() == b.y() && a.x() < b.x());
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) {
        return points;
    }
    std::vector<QPointF> hull(2 * points.size());
    size_t k = 0;
    for (const QPointF& p : points) {
        // A turn of zero pops as well, so points lying on an edge between two corners are dropped
        // and only corners stay.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // The upper chain may not pop back into the lower one: the lower chain's last point always
    // stays.
    const size_t lower = k + 1;
    for (size_t i = points.size() - 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The last point pushed is the first point again, closing the loop, and is cut off.
    hull.resize(k - 1);
    return hull;
}

std::pair<size_t, size_t> farthestPair(const QPointF* points, size_t count)
{
    // With fewer than two points no pair is compared and {0, 1} comes back unchanged.
    std::pair<size_t, size_t> pair{0, 1};
    double best = -1;
    // A pair whose squared distance falls short of the farthest one's by more than
    // rounding can move is passed over without its distance taken.
    double bestSquared = 0;
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = i + 1; j < count; ++j) {
            const double dx = points[i].x() - points[j].x();
            const double dy = points[i].y() - points[j].y();
            const double squared = dx * dx + dy * dy;
            if (squared < bestSquared * (1 - 1e-9)) {
                continue;
            }
            const double d = std::hypot(dx, dy);
            // Strictly greater: on a tie the pair met first in i, j order stays.
            if (d > best) {
                best = d;
                bestSquared = squared;
                pair = {i, j};
            }
        }
    }
    return pair;
}

} // namespace verimetra
