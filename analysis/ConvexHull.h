#pragma once

#include <QPointF>

#include <vector>

namespace verimetra {

// The corners of the convex hull of `points` (Andrew's monotone chain), each once,
// in one turning direction, starting from the topmost, leftmost point; fewer than
// three distinct points come back as they are, sorted.
std::vector<QPointF> convexHull(std::vector<QPointF> points);

} // namespace verimetra
