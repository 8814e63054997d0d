#pragma once

#include <QPointF>
#include <QPolygonF>

#include <array>
#include <optional>

namespace verimetra {

// A projective map from the picture onto the plane the leaves lie on (a
// homography): the point (x, y) of the picture goes to
//   ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w), w = h6 x + h7 y + h8.
// A pixel keeps its place in the picture (nothing is resampled); only what it
// measures is taken onto the plane: a small patch around (x, y) of area a in the
// picture covers |det H| / w(x, y)^3 times a on the plane.
class PlaneMap
{
public:
    // The identity: the plane is the picture.
    PlaneMap() = default;
    explicit PlaneMap(const std::array<double, 9>& h) : m_h(h) {}

    // The map that takes the picture's corners `corners` (in order around the
    // square, either way round) to the corners of a square of side `side` on the
    // plane. None when three of the corners lie on one line.
    static std::optional<PlaneMap> fromSquare(const std::array<QPointF, 4>& corners, double side);

    QPointF map(QPointF picturePoint) const;
    // The projective denominator w at a point of the picture.
    double denominator(double x, double y) const { return m_h[6] * x + m_h[7] * y + m_h[8]; }
    // The area on the plane of a unit of area of the picture at (x, y).
    double areaAt(double x, double y) const;
    double determinant() const;

    // The length on the plane of the polygon `points` (closed: the last point joins
    // the first), and its area.
    double closedLength(const QPolygonF& points) const;
    double polygonArea(const QPolygonF& points) const;

    const std::array<double, 9>& coefficients() const { return m_h; }

private:
    std::array<double, 9> m_h{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The area of a polygon (either way round), by the shoelace formula.
double shoelaceArea(const QPolygonF& points);

} // namespace verimetra
