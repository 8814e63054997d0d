#include "analysis/PlaneMap.h"

#include <cmath>
#include <utility>

namespace verimetra {

namespace {

// Solves the 8 x 8 system a x = b by Gaussian elimination with partial pivoting;
// false when it is singular.
bool solve8(std::array<std::array<double, 9>, 8>& a, std::array<double, 8>& x)
{
    constexpr int N = 8;
    for (int c = 0; c < N; ++c) {
        int pivot = c;
        for (int r = c + 1; r < N; ++r) {
            if (std::abs(a[size_t(r)][size_t(c)]) > std::abs(a[size_t(pivot)][size_t(c)])) {
                pivot = r;
            }
        }
        if (std::abs(a[size_t(pivot)][size_t(c)]) < 1e-12) {
            return false;
        }
        std::swap(a[size_t(c)], a[size_t(pivot)]);
        for (int r = c + 1; r < N; ++r) {
            const double f = a[size_t(r)][size_t(c)] / a[size_t(c)][size_t(c)];
            for (int k = c; k <= N; ++k) {
                a[size_t(r)][size_t(k)] -= f * a[size_t(c)][size_t(k)];
            }
        }
    }
    for (int r = N - 1; r >= 0; --r) {
        double s = a[size_t(r)][N];
        for (int k = r + 1; k < N; ++k) {
            s -= a[size_t(r)][size_t(k)] * x[size_t(k)];
        }
        x[size_t(r)] = s / a[size_t(r)][size_t(r)];
    }
    return true;
}

} // namespace

std::optional<PlaneMap> PlaneMap::fromSquare(const std::array<QPointF, 4>& corners, double side)
{
    // Three corners on one line leave the map undefined.
    for (size_t i = 0; i < 4; ++i) {
        const QPointF a = corners[i];
        const QPointF b = corners[(i + 1) % 4];
        const QPointF c = corners[(i + 2) % 4];
        const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
        const double scale =
            std::hypot(b.x() - a.x(), b.y() - a.y()) * std::hypot(c.x() - a.x(), c.y() - a.y());
        if (!(std::abs(cross) > 1e-9 * scale) || !(side > 0)) {
            return std::nullopt;
        }
    }
    // Taken about the corners' centre and in units of their spread, so that the
    // system is well conditioned whatever the picture's size.
    double cx = 0;
    double cy = 0;
    for (const QPointF& p : corners) {
        cx += p.x() / 4;
        cy += p.y() / 4;
    }
    double spread = 0;
    for (const QPointF& p : corners) {
        spread += std::hypot(p.x() - cx, p.y() - cy) / 4;
    }
    const std::array<QPointF, 4> plane{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
    std::array<std::array<double, 9>, 8> a{};
    for (size_t i = 0; i < 4; ++i) {
        const double x = (corners[i].x() - cx) / spread;
        const double y = (corners[i].y() - cy) / spread;
        const double u = plane[i].x();
        const double v = plane[i].y();
        a[2 * i] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        a[2 * i + 1] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
    }
    std::array<double, 8> g{};
    if (!solve8(a, g)) {
        return std::nullopt;
    }
    // H = diag(side, side, 1) * G * N, where N takes the picture to the normalised
    // coordinates: x' = (x - cx) / spread.
    const std::array<double, 9> gm{g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], 1};
    const std::array<double, 9> n{1 / spread, 0, -cx / spread, 0, 1 / spread, -cy / spread, 0,
                                  0,          1};
    std::array<double, 9> h{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k) {
                s += gm[size_t(3 * r + k)] * n[size_t(3 * k + c)];
            }
            h[size_t(3 * r + c)] = r < 2 ? s * side : s;
        }
    }
    // Scaled so that w is 1 at the corners' centre: areaAt() then reads as plane
    // area per picture pixel there.
    const double w0 = h[6] * cx + h[7] * cy + h[8];
    if (!(std::abs(w0) > 0) || !std::isfinite(w0)) {
        return std::nullopt;
    }
    for (double& v : h) {
        v /= w0;
    }
    return PlaneMap(h);
}

QPointF PlaneMap::map(QPointF p) const
{
    const double w = denominator(p.x(), p.y());
    return QPointF((m_h[0] * p.x() + m_h[1] * p.y() + m_h[2]) / w,
                   (m_h[3] * p.x() + m_h[4] * p.y() + m_h[5]) / w);
}

double PlaneMap::determinant() const
{
    const auto& h = m_h;
    return h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
           h[2] * (h[3] * h[7] - h[4] * h[6]);
}

double PlaneMap::areaAt(double x, double y) const
{
    const double w = denominator(x, y);
    return std::abs(determinant()) / std::abs(w * w * w);
}

double PlaneMap::closedLength(const QPolygonF& points) const
{
    double length = 0;
    const qsizetype n = points.size();
    if (n == 0) {
        return 0;
    }
    // Each point mapped once, the first again at the end.
    const QPointF first = map(points[0]);
    QPointF a = first;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF b = i + 1 < n ? map(points[i + 1]) : first;
        length += std::hypot(b.x() - a.x(), b.y() - a.y());
        a = b;
    }
    return length;
}

double PlaneMap::polygonArea(const QPolygonF& points) const
{
    QPolygonF mapped;
    mapped.reserve(points.size());
    for (const QPointF& p : points) {
        mapped << map(p);
    }
    return shoelaceArea(mapped);
}

double shoelaceArea(const QPolygonF& points)
{
    double twice = 0;
    const qsizetype n = points.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % n];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

} // namespace verimetra
