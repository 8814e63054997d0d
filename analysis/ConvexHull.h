#pragma once

#include <QPointF>

#include <utility>
#include <vector>

namespace verimetra {

// The corners of the convex hull of `points` (Andrew's monotone chain), each once,
// in one turning direction, starting from the topmost, leftmost point; fewer than
// three distinct points come back as they are, sorted.
std::vector<QPointF> convexHull(std::vector<QPointF> points);

// The indices i < j of the first pair of `points` (at least two) farthest apart.
std::pair<size_t, size_t> farthestPair(const QPointF* points, size_t count);

} // namespace verimetra
