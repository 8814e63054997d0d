#include "analysis/ReferenceObject.h"

#include "analysis/ConvexHull.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcReference, "verimetra.reference", QtInfoMsg)

namespace verimetra {

namespace {

class ReferenceText
{
    Q_DECLARE_TR_FUNCTIONS(ReferenceObject)

public:
    static QString noSquare() { return tr("no square reference object was found"); }
    static QString severalSquares(qsizetype n)
    {
        return tr("%1 objects are squares: the reference is not told apart").arg(n);
    }
    static QString noObject() { return tr("no object was found for the reference"); }
    static QString equalObjects()
    {
        return tr("two objects are equally large: the reference is not told apart");
    }
    static QString nothingThere()
    {
        return tr("no object stands apart from the background at that point");
    }
    static QString tooLarge() { return tr("the object reaches the picture's edge"); }
};

// Objects smaller than this (pixels) are not taken for a reference: their corners
// cannot be found to a fraction of a pixel.
constexpr double SmallestReference = 100;
// How far (as a ratio) the longest side of a square may be from its shortest, and
// its angles from a right angle, seen at a slant of up to about 30 degrees. Labels and
// rulers are at least twice as long as they are wide.
constexpr double SideRatioLimit = 1.35;
constexpr double AngleLimitDegrees = 22;

struct Colour
{
    double r = 0;
    double g = 0;
    double b = 0;
};

Colour colourOf(QRgb p)
{
    return Colour{double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
}

double median(std::vector<double>& values)
{
    if (values.empty()) {
        return 0;
    }
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// The median of each channel of the colours at `points`, `colourAt` giving them.
template <typename ColourAt>
Colour medianColour(const ColourAt& colourAt, const std::vector<QPoint>& points)
{
    std::vector<double> r;
    std::vector<double> g;
    std::vector<double> b;
    r.reserve(points.size());
    g.reserve(points.size());
    b.reserve(points.size());
    for (const QPoint& p : points) {
        const QRgb c = colourAt(p);
        r.push_back(qRed(c));
        g.push_back(qGreen(c));
        b.push_back(qBlue(c));
    }
    return Colour{median(r), median(g), median(b)};
}

double cross(QPointF o, QPointF a, QPointF b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - a.x() - t * dx, p.y() - a.y() - t * dy);
}

// A line n . p = c with |n| = 1.
struct Line
{
    double nx = 0;
    double ny = 0;
    double c = 0;
};

bool intersect(const Line& a, const Line& b, QPointF& at)
{
    const double det = a.nx * b.ny - a.ny * b.nx;
    if (std::abs(det) < 1e-9) {
        return false;
    }
    at = QPointF((a.c * b.ny - a.ny * b.c) / det, (a.nx * b.c - a.c * b.nx) / det);
    return true;
}

// Asks for the `count` pixels from `row` on to be brought into the cache.
void prefetchRow(const QRgb* row, int count)
{
    constexpr int PixelsPerLine = 16; // of 64 bytes
    for (int x = 0; x < count; x += PixelsPerLine) {
        __builtin_prefetch(row + x);
    }
    __builtin_prefetch(row + count - 1);
}

// What is known of one object after looking at it closely.
struct ObjectFit
{
    bool found = false;
    bool touchesBorder = false;
    double coverage = 0; // pixels, edge pixels by the part they cover
    QPolygonF hull;
    QRect bounds;
    bool square = false;
    std::array<QPointF, 4> corners;
};

// Looks at the object around `seed` within `box` (grown by a margin): the
// background is the median colour of the margin's outer ring, the object's the
// median around the seed; each pixel covers the object by where its colour lies
// between the two (the midpoint taken as the edge, as the level rule takes it).
class ObjectLook
{
public:
    ObjectLook(const QImage& picture, QRect box, QPoint seed) : m_seed(seed)
    {
        const int margin = 4 + std::max(box.width(), box.height()) / 32;
        m_area = box.adjusted(-margin, -margin, margin, margin) & picture.rect();
        // The area's colours, copied out of the picture row by row before they are
        // looked at: the area is a small part of each of the picture's rows, which no
        // longer lie in the cache, and the copy draws them in far faster than reads
        // scattered over them. The rows a few ahead are asked for while one is copied.
        const int w = m_area.width();
        const int h = m_area.height();
        if (m_area.isEmpty()) {
            return;
        }
        m_colours.resize(size_t(w) * size_t(h));
        const auto rowAt = [&](int y) {
            return reinterpret_cast<const QRgb*>(picture.constScanLine(m_area.top() + y)) +
                   m_area.left();
        };
        constexpr int Ahead = 4;
        for (int y = 0; y < std::min(Ahead, h); ++y) {
            prefetchRow(rowAt(y), w);
        }
        for (int y = 0; y < h; ++y) {
            if (y + Ahead < h) {
                prefetchRow(rowAt(y + Ahead), w);
            }
            std::memcpy(m_colours.data() + size_t(y) * size_t(w), rowAt(y),
                        size_t(w) * sizeof(QRgb));
        }
    }

    ObjectFit fit()
    {
        ObjectFit fit;
        if (m_area.width() < 8 || m_area.height() < 8 || !m_area.contains(m_seed)) {
            return fit;
        }
        // The outer ring of the area, two pixels deep.
        std::vector<QPoint> ring;
        for (int y = m_area.top(); y <= m_area.bottom(); ++y) {
            const bool wholeRow = y - m_area.top() < 2 || m_area.bottom() - y < 2;
            for (int x = m_area.left(); x <= m_area.right(); ++x) {
                if (!wholeRow && x == m_area.left() + 2) {
                    x = m_area.right() - 2; // to the last two of the row
                    continue;
                }
                ring.push_back(QPoint(x, y));
            }
        }
        std::vector<QPoint> around;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const QPoint p = m_seed + QPoint(dx, dy);
                if (m_area.contains(p)) {
                    around.push_back(p);
                }
            }
        }
        // First from medians, then again from the means of the paper around it and
        // of its own inside: a median of noisy pixels is off by a level or two,
        // which would tilt every cover.
        const auto colourAt = [this](QPoint p) { return this->colourAt(p); };
        Colour bg = medianColour(colourAt, ring);
        Colour obj = medianColour(colourAt, around);
        std::vector<std::uint8_t> in;
        QRect bounds;
        for (int pass = 0; pass < 2; ++pass) {
            if (!coverFrom(bg, obj)) {
                return fit;
            }
            if (!flood(in, bounds, fit.touchesBorder)) {
                return fit;
            }
            if (fit.touchesBorder) {
                fit.found = true;
                return fit;
            }
            if (pass == 0) {
                bg = meanNear(ring, bg);
                obj = insideMean(in, bounds, obj);
            }
        }
        const int w = m_area.width();
        const int h = m_area.height();
        // Its area: the cover of its pixels and of the pixels next to them. The
        // object does not reach the area's border, but a pixel next to it may lie on
        // the border: there a neighbour off the area counts as outside.
        std::vector<QPointF> edge;
        double coverage = 0;
        const auto inside = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < w && y < h && in[size_t(y) * size_t(w) + size_t(x)];
        };
        // Within a row off the border, which columns have a pixel of the object in
        // the row or the one above or below it.
        std::vector<std::uint8_t> column(size_t(w), 0);
        const int firstColumn = std::max(0, bounds.left() - 2);
        const int lastColumn = std::min(w - 1, bounds.right() + 2);
        for (int y = bounds.top() - 1; y <= bounds.bottom() + 1; ++y) {
            const bool borderRow = y <= 0 || y >= h - 1;
            const std::uint8_t* up = borderRow ? nullptr : in.data() + size_t(y - 1) * size_t(w);
            const std::uint8_t* mid = in.data() + size_t(y) * size_t(w);
            const std::uint8_t* down = borderRow ? nullptr : in.data() + size_t(y + 1) * size_t(w);
            const float* covers = m_cover.data() + size_t(y) * size_t(w);
            if (!borderRow) {
                for (int x = firstColumn; x <= lastColumn; ++x) {
                    column[size_t(x)] = up[x] | mid[x] | down[x];
                }
            }
            for (int x = bounds.left() - 1; x <= bounds.right() + 1; ++x) {
                bool near = false;
                if (borderRow || x <= 0 || x >= w - 1) {
                    for (int dy = -1; dy <= 1 && !near; ++dy) {
                        for (int dx = -1; dx <= 1 && !near; ++dx) {
                            near = inside(x + dx, y + dy);
                        }
                    }
                } else {
                    near = (column[size_t(x) - 1] | column[size_t(x)] | column[size_t(x) + 1]) != 0;
                }
                if (near) {
                    coverage += double(covers[x]);
                }
                // The object's own pixels are never on the border.
                if (!borderRow && x > 0 && x < w - 1 && mid[x] &&
                    !(up[x] && down[x] && mid[x - 1] && mid[x + 1])) {
                    edge.push_back(QPointF(m_area.left() + x + 0.5, m_area.top() + y + 0.5));
                }
            }
        }
        fit.found = true;
        fit.coverage = coverage;
        fit.bounds = bounds.translated(m_area.topLeft());
        const std::vector<QPointF> hull = convexHull(edge);
        fit.hull = QPolygonF(QList<QPointF>(hull.begin(), hull.end()));
        fitSquare(edge, hull, fit);
        return fit;
    }

private:
    // Each pixel's cover from the two colours; false when they are too alike.
    bool coverFrom(const Colour& bg, const Colour& obj)
    {
        const double dr = obj.r - bg.r;
        const double dg = obj.g - bg.g;
        const double db = obj.b - bg.b;
        const double d2 = dr * dr + dg * dg + db * db;
        if (d2 < 30.0 * 30.0) {
            return false;
        }
        const int w = m_area.width();
        const int h = m_area.height();
        m_cover.resize(size_t(w) * size_t(h)); // every pixel's is written below
        // t = ((c - bg) . d) / |d|^2 = c . d / |d|^2 - bg . d / |d|^2, in floats.
        const float kr = float(dr / d2);
        const float kg = float(dg / d2);
        const float kb = float(db / d2);
        const float k0 = float((bg.r * dr + bg.g * dg + bg.b * db) / d2);
        for (int y = 0; y < h; ++y) {
            const QRgb* row = areaRow(y);
            float* out = m_cover.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const QRgb c = row[x];
                const float t =
                    float(qRed(c)) * kr + float(qGreen(c)) * kg + float(qBlue(c)) * kb - k0;
                // Not clamped to 0 .. 1: the noise of the paper and of the object's
                // inside then averages out instead of adding up on one side.
                out[x] = std::clamp(t, -0.5f, 1.5f);
            }
        }
        return true;
    }

    // The object: the pixels at least half covered, 4-connected to the seed, filled a
    // run of a row at a time.
    bool flood(std::vector<std::uint8_t>& in, QRect& bounds, bool& touchesBorder) const
    {
        const int w = m_area.width();
        const int h = m_area.height();
        in.assign(m_cover.size(), 0);
        bounds = QRect();
        touchesBorder = false;
        const int sx = m_seed.x() - m_area.left();
        const int sy = m_seed.y() - m_area.top();
        if (cover(sx, sy) < 0.5f) {
            return false;
        }
        const float* covers = m_cover.data();
        std::uint8_t* inside = in.data();
        const auto open = [&](size_t i) { return inside[i] == 0 && covers[i] >= 0.5f; };
        int left = sx;
        int right = sx;
        int top = sy;
        int bottom = sy;
        std::vector<std::pair<int, int>> seeds{{sx, sy}};
        while (!seeds.empty()) {
            const auto [x, y] = seeds.back();
            seeds.pop_back();
            const size_t row = size_t(y) * size_t(w);
            if (inside[row + size_t(x)] != 0) {
                continue;
            }
            int x0 = x;
            int x1 = x;
            while (x0 > 0 && open(row + size_t(x0 - 1))) {
                --x0;
            }
            while (x1 < w - 1 && open(row + size_t(x1 + 1))) {
                ++x1;
            }
            std::fill(inside + row + size_t(x0), inside + row + size_t(x1) + 1, std::uint8_t(1));
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // A seed at the start of each stretch of open pixels above and below.
            for (const int next : {y - 1, y + 1}) {
                if (next < 0 || next >= h) {
                    continue;
                }
                const size_t nextRow = size_t(next) * size_t(w);
                bool inStretch = false;
                for (int k = x0; k <= x1; ++k) {
                    const bool isOpen = open(nextRow + size_t(k));
                    if (isOpen && !inStretch) {
                        seeds.emplace_back(k, next);
                    }
                    inStretch = isOpen;
                }
            }
        }
        bounds = QRect(QPoint(left, top), QPoint(right, bottom));
        touchesBorder = left == 0 || top == 0 || right == w - 1 || bottom == h - 1;
        return true;
    }

    // The mean of the ring's pixels near its median (other objects left out).
    Colour meanNear(const std::vector<QPoint>& ring, const Colour& median) const
    {
        Colour sum;
        double n = 0;
        for (const QPoint& p : ring) {
            const Colour c = colourOf(colourAt(p));
            if (std::abs(c.r - median.r) + std::abs(c.g - median.g) + std::abs(c.b - median.b) <=
                40) {
                sum.r += c.r;
                sum.g += c.g;
                sum.b += c.b;
                n += 1;
            }
        }
        return n > 0 ? Colour{sum.r / n, sum.g / n, sum.b / n} : median;
    }

    // The mean of the object's pixels two pixels or more inside its edge (`bounds`
    // holds them all).
    Colour insideMean(const std::vector<std::uint8_t>& in, const QRect& bounds,
                      const Colour& fallback) const
    {
        const int w = m_area.width();
        const int h = m_area.height();
        // Whole sums, exact: the same as summing the levels as doubles in any order.
        std::uint64_t red = 0;
        std::uint64_t green = 0;
        std::uint64_t blue = 0;
        std::uint64_t count = 0;
        const int left = std::max(2, bounds.left());
        const int right = std::min(w - 3, bounds.right());
        for (int y = std::max(2, bounds.top()); y < std::min(h - 2, bounds.bottom() + 1); ++y) {
            const QRgb* row = areaRow(y);
            const std::uint8_t* mid = in.data() + size_t(y) * size_t(w);
            const std::uint8_t* above = mid - 2 * size_t(w);
            const std::uint8_t* below = mid + 2 * size_t(w);
            for (int x = left; x <= right; ++x) {
                // `in` holds 0 or 1.
                const std::uint32_t deep = mid[x] & mid[x - 2] & mid[x + 2] & above[x] & below[x];
                const QRgb c = row[x];
                red += deep * std::uint32_t(qRed(c));
                green += deep * std::uint32_t(qGreen(c));
                blue += deep * std::uint32_t(qBlue(c));
                count += deep;
            }
        }
        if (count == 0) {
            return fallback;
        }
        const double n = double(count);
        return Colour{double(red) / n, double(green) / n, double(blue) / n};
    }

    float cover(int x, int y) const
    {
        return m_cover[size_t(y) * size_t(m_area.width()) + size_t(x)];
    }

    // Whether the object is a quadrilateral of equal sides at right angles (seen at
    // a slant), and its corners where its four sides' edges meet.
    void fitSquare(const std::vector<QPointF>& edge, const std::vector<QPointF>& hull,
                   ObjectFit& fit) const
    {
        if (hull.size() < 4 || fit.coverage < SmallestReference) {
            return;
        }
        // Two opposite corners: the farthest pair; the other two: the farthest from
        // the diagonal between them, one on each side.
        const auto [ia, ic] = farthestPair(hull.data(), hull.size());
        const QPointF a = hull[ia];
        const QPointF c = hull[ic];
        QPointF b;
        QPointF d;
        double bestB = 0;
        double bestD = 0;
        for (const QPointF& p : hull) {
            const double s = cross(a, c, p);
            if (s > bestB) {
                bestB = s;
                b = p;
            }
            if (-s > bestD) {
                bestD = -s;
                d = p;
            }
        }
        if (bestB <= 0 || bestD <= 0) {
            return;
        }
        std::array<QPointF, 4> quad{a, b, c, d};
        double shortest = 1e300;
        double longest = 0;
        for (size_t i = 0; i < 4; ++i) {
            const QPointF p = quad[i];
            const QPointF q = quad[(i + 1) % 4];
            const QPointF r = quad[(i + 2) % 4];
            const double side = std::hypot(q.x() - p.x(), q.y() - p.y());
            shortest = std::min(shortest, side);
            longest = std::max(longest, side);
            const double ux = p.x() - q.x();
            const double uy = p.y() - q.y();
            const double vx = r.x() - q.x();
            const double vy = r.y() - q.y();
            const double angle = std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy) * 180 /
                                 3.14159265358979323846;
            if (std::abs(angle - 90) > AngleLimitDegrees) {
                return;
            }
        }
        if (!(shortest > 0) || longest / shortest > SideRatioLimit) {
            return;
        }
        // Every edge pixel on one of the four sides: a leaf's curves, a disk or a
        // notched shape stray from them.
        qsizetype astray = 0;
        double sum = 0;
        const double reach = 1.5 + 0.03 * shortest;
        for (const QPointF& p : edge) {
            double nearest = 1e300;
            for (size_t i = 0; i < 4; ++i) {
                nearest = std::min(nearest, distanceToSegment(p, quad[i], quad[(i + 1) % 4]));
            }
            sum += nearest;
            if (nearest > reach) {
                ++astray;
            }
        }
        const double meanDistance = sum / double(edge.size());
        if (double(astray) > 0.03 * double(edge.size()) || meanDistance > 0.6 + 0.01 * shortest) {
            return;
        }
        // The corners to a fraction of a pixel: a line through each side's edge, found
        // across the side from the cover of the pixels, and where they meet.
        std::array<Line, 4> lines;
        const QPointF centre = (a + b + c + d) / 4;
        for (size_t i = 0; i < 4; ++i) {
            if (!edgeLine(quad[i], quad[(i + 1) % 4], centre, lines[i])) {
                return;
            }
        }
        std::array<QPointF, 4> corners;
        for (size_t i = 0; i < 4; ++i) {
            if (!intersect(lines[(i + 3) % 4], lines[i], corners[i])) {
                return;
            }
            if (std::hypot(corners[i].x() - quad[i].x(), corners[i].y() - quad[i].y()) >
                3 + 0.05 * shortest) {
                return;
            }
        }
        fit.square = true;
        fit.corners = corners;
    }

    // The edge of the side from p to q, the object lying towards `inside`: along the
    // middle of the side, in each column (a side nearer horizontal) or row, the edge
    // lies where the cover across it adds up to the pixels inside; a line is fitted
    // through those points.
    bool edgeLine(QPointF p, QPointF q, QPointF inside, Line& line) const
    {
        const bool acrossColumns = std::abs(q.x() - p.x()) >= std::abs(q.y() - p.y());
        // u runs along the side, v across it.
        const double u0 = acrossColumns ? p.x() : p.y();
        const double u1 = acrossColumns ? q.x() : q.y();
        const double v0 = acrossColumns ? p.y() : p.x();
        const double v1 = acrossColumns ? q.y() : q.x();
        const double slope = (v1 - v0) / (u1 - u0);
        const double insideV = acrossColumns ? inside.y() : inside.x();
        const double insideU = acrossColumns ? inside.x() : inside.y();
        const bool insideAfter = insideV > v0 + slope * (insideU - u0);
        const double from = std::min(u0, u1) + 0.15 * std::abs(u1 - u0);
        const double to = std::max(u0, u1) - 0.15 * std::abs(u1 - u0);
        const int reach = 4;
        double su = 0;
        double sv = 0;
        double suu = 0;
        double suv = 0;
        double n = 0;
        const int uMin = acrossColumns ? m_area.left() : m_area.top();
        const int uMax = acrossColumns ? m_area.right() : m_area.bottom();
        const int vMin = acrossColumns ? m_area.top() : m_area.left();
        const int vMax = acrossColumns ? m_area.bottom() : m_area.right();
        for (int u = int(std::ceil(from - 0.5)); u + 0.5 <= to; ++u) {
            if (u < uMin || u > uMax) {
                continue;
            }
            const double uc = u + 0.5;
            const double vLine = v0 + slope * (uc - u0);
            const int first = int(std::floor(vLine)) - reach;
            const int last = int(std::floor(vLine)) + reach;
            if (first < vMin || last > vMax) {
                continue;
            }
            double total = 0;
            for (int v = first; v <= last; ++v) {
                const int x = acrossColumns ? u : v;
                const int y = acrossColumns ? v : u;
                total += double(cover(x - m_area.left(), y - m_area.top()));
            }
            const double e = insideAfter ? double(last + 1) - total : double(first) + total;
            su += uc;
            sv += e;
            suu += uc * uc;
            suv += uc * e;
            n += 1;
        }
        if (n < 4) {
            return false;
        }
        const double det = n * suu - su * su;
        if (!(std::abs(det) > 0)) {
            return false;
        }
        const double m = (n * suv - su * sv) / det;
        const double k = (sv - m * su) / n;
        // v = m u + k  ->  m u - v + k = 0
        const double norm = std::hypot(m, 1.0);
        if (acrossColumns) {
            line = Line{m / norm, -1 / norm, -k / norm};
        } else {
            line = Line{-1 / norm, m / norm, -k / norm};
        }
        return true;
    }

    // Row y of the area's colours (from the area's top).
    const QRgb* areaRow(int y) const
    {
        return m_colours.data() + size_t(y) * size_t(m_area.width());
    }

    // The colour of the picture's pixel p, within the area.
    QRgb colourAt(QPoint p) const { return areaRow(p.y() - m_area.top())[p.x() - m_area.left()]; }

    QPoint m_seed;
    QRect m_area;
    std::vector<QRgb> m_colours; // the area's, row after row
    std::vector<float> m_cover;
};

ReferenceObject objectOf(const ObjectFit& fit)
{
    ReferenceObject object;
    object.bounds = fit.bounds;
    object.pixels = fit.coverage;
    object.square = fit.square;
    if (fit.square) {
        object.corners = fit.corners;
        object.outline =
            QPolygonF({fit.corners[0], fit.corners[1], fit.corners[2], fit.corners[3]});
    } else {
        object.outline = fit.hull;
    }
    return object;
}

// The runs of counted pixels of the rows of a measured picture: read from its marks,
// or from the runs the count found.
class CountedRows
{
public:
    explicit CountedRows(const QImage& marked) : m_marked(&marked) {}
    explicit CountedRows(const CountedRuns& runs) : m_runs(&runs) {}

    // Appends the runs of counted pixels of row y from column x0 to x1 (all within the
    // span counted) to `into`, from left to right.
    void append(int y, int x0, int x1, std::vector<PixelRange>& into) const
    {
        if (m_marked) {
            appendCountedRuns(*m_marked, y, x0, x1, into);
            return;
        }
        appendCountedRuns(*m_runs, y, x0, x1, into);
    }

private:
    const QImage* m_marked = nullptr;
    const CountedRuns* m_runs = nullptr;
};

// A point of the leaf deep inside it: the middle of its longest run on the row of
// its centroid.
QPoint seedOf(const CountedRows& counted, const LeafShape& leaf)
{
    const int y = std::clamp(int(leaf.centroid.y()), leaf.bounds.top(), leaf.bounds.bottom());
    std::vector<PixelRange> runs;
    counted.append(y, leaf.bounds.left(), leaf.bounds.right(), runs);
    PixelRange longest;
    for (const PixelRange& run : runs) {
        if (run.last - run.first > longest.last - longest.first) {
            longest = run;
        }
    }
    return QPoint((longest.first + longest.last) / 2, y);
}

// Strongly coloured objects that were not counted, on every fourth row of the span:
// their boxes and a point inside each.
struct SeenObject
{
    QRect box;
    QPoint seed;
};

std::vector<SeenObject> colouredObjects(const CountedRows& counted, const PixelSpan& span,
                                        const QImage& colours)
{
    constexpr int Step = 4;
    constexpr int Chroma = 70;
    constexpr int ShortestRun = 6;
    struct RowRun
    {
        int y;
        int x0;
        int x1;
        int group;
    };
    std::vector<RowRun> runs;
    std::vector<int> parent;
    auto find = [&](int i) {
        while (parent[size_t(i)] != i) {
            parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
            i = parent[size_t(i)];
        }
        return i;
    };
    size_t previousFirst = 0;
    size_t previousEnd = 0;
    std::vector<PixelRange> countedRuns;
    for (int y = span.y0; y <= span.y1; y += Step) {
        const auto* row = reinterpret_cast<const QRgb*>(colours.constScanLine(y));
        countedRuns.clear();
        counted.append(y, span.x0, span.x1, countedRuns);
        size_t next = 0; // the first counted run not ending before x
        const size_t rowFirst = runs.size();
        int start = -1;
        for (int x = span.x0; x <= span.x1 + 1; ++x) {
            while (next < countedRuns.size() && countedRuns[next].last < x) {
                ++next;
            }
            const bool isCounted = next < countedRuns.size() && countedRuns[next].first <= x;
            bool strong = false;
            if (x <= span.x1 && !isCounted) {
                const QRgb c = row[x];
                const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
                const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
                strong = hi - lo >= Chroma;
            }
            if (strong && start < 0) {
                start = x;
            } else if (!strong && start >= 0) {
                if (x - start >= ShortestRun) {
                    const int id = int(runs.size());
                    runs.push_back(RowRun{y, start, x - 1, id});
                    parent.push_back(id);
                }
                start = -1;
            }
        }
        // Joined with the runs of the row looked at before that overlap them.
        for (size_t i = rowFirst; i < runs.size(); ++i) {
            for (size_t j = previousFirst; j < previousEnd; ++j) {
                if (runs[j].x0 <= runs[i].x1 && runs[i].x0 <= runs[j].x1) {
                    const int a = find(int(i));
                    const int b = find(int(j));
                    parent[size_t(std::max(a, b))] = std::min(a, b);
                }
            }
        }
        previousFirst = rowFirst;
        previousEnd = runs.size();
    }
    std::vector<SeenObject> objects;
    std::vector<int> objectOfRoot(runs.size(), -1);
    std::vector<int> rowsOf;
    std::vector<int> longestOf;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int root = find(int(i));
        int& k = objectOfRoot[size_t(root)];
        const QRect rect(QPoint(runs[i].x0, runs[i].y), QPoint(runs[i].x1, runs[i].y));
        if (k < 0) {
            k = int(objects.size());
            objects.push_back(SeenObject{rect, QPoint((runs[i].x0 + runs[i].x1) / 2, runs[i].y)});
            rowsOf.push_back(0);
            longestOf.push_back(0);
        }
        objects[size_t(k)].box |= rect;
        ++rowsOf[size_t(k)];
        if (runs[i].x1 - runs[i].x0 > longestOf[size_t(k)]) {
            longestOf[size_t(k)] = runs[i].x1 - runs[i].x0;
            objects[size_t(k)].seed = QPoint((runs[i].x0 + runs[i].x1) / 2, runs[i].y);
        }
    }
    std::vector<SeenObject> kept;
    for (size_t k = 0; k < objects.size(); ++k) {
        QRect box = objects[k].box.adjusted(0, -Step, 0, Step);
        const bool atBorder = box.left() <= span.x0 || box.right() >= span.x1 ||
                              box.top() <= span.y0 || box.bottom() >= span.y1;
        if (rowsOf[k] >= 3 && !atBorder) {
            kept.push_back(SeenObject{box, objects[k].seed});
        }
    }
    // The largest few alone: a picture of a hundred coloured specks has no reference
    // among its small ones.
    std::sort(kept.begin(), kept.end(), [](const SeenObject& a, const SeenObject& b) {
        return qint64(a.box.width()) * a.box.height() > qint64(b.box.width()) * b.box.height();
    });
    if (kept.size() > 32) {
        kept.resize(32);
    }
    return kept;
}

// Whether a leaf could be a square seen at a slant, from the values the split gave:
// about as wide as long, its area about half the square of its diagonal, convex.
bool mayBeSquare(const LeafShape& leaf)
{
    if (double(leaf.pixels) < SmallestReference || leaf.width <= 0 || leaf.length <= 0) {
        return false;
    }
    const double aspect = leaf.length / leaf.width;
    const double fill = double(leaf.pixels) / (leaf.length * leaf.length);
    const double solidity = leaf.hullArea > 0 ? double(leaf.pixels) / leaf.hullArea : 0;
    return aspect <= 1.6 && fill >= 0.3 && fill <= 0.7 && solidity >= 0.85;
}

// findReference() with the counted pixels read from `counted`.
Result<ReferenceObject> findReferenceIn(const CountedRows& counted, const PixelSpan& span,
                                        const LeafSplit& split, const QImage& colours,
                                        ReferenceKind kind, bool beyondCounted)
{
    if (kind == ReferenceKind::Largest || kind == ReferenceKind::Smallest) {
        if (split.leaves.isEmpty()) {
            return failed(ReferenceText::noObject());
        }
        std::vector<int> order(size_t(split.leaves.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return split.leaves[a].pixels > split.leaves[b].pixels; });
        if (kind == ReferenceKind::Smallest) {
            std::reverse(order.begin(), order.end());
        }
        const LeafShape& chosen = split.leaves[order[0]];
        if (order.size() > 1) {
            const LeafShape& next = split.leaves[order[1]];
            // Within half a percent: which one is meant cannot be told.
            if (std::abs(double(chosen.pixels - next.pixels)) <= 0.005 * double(chosen.pixels)) {
                return failed(ReferenceText::equalObjects());
            }
        }
        ReferenceObject object;
        object.pixels = double(chosen.pixels);
        object.outline = chosen.outline;
        object.bounds = chosen.bounds;
        object.leaf = order[0];
        object.countedPixels = chosen.pixels;
        return object;
    }

    std::vector<ReferenceObject> squares;
    for (qsizetype i = 0; i < split.leaves.size(); ++i) {
        const LeafShape& leaf = split.leaves[i];
        if (!mayBeSquare(leaf)) {
            continue;
        }
        ObjectLook look(colours, leaf.bounds, seedOf(counted, leaf));
        const ObjectFit fit = look.fit();
        if (fit.found && !fit.touchesBorder && fit.square) {
            ReferenceObject object = objectOf(fit);
            object.leaf = int(i);
            object.countedPixels = leaf.pixels;
            squares.push_back(object);
        }
    }
    if (beyondCounted) {
        for (const SeenObject& seen : colouredObjects(counted, span, colours)) {
            ObjectLook look(colours, seen.box, seen.seed);
            const ObjectFit fit = look.fit();
            if (fit.found && !fit.touchesBorder && fit.square) {
                squares.push_back(objectOf(fit));
            }
        }
    }
    qCDebug(lcReference) << "squares found:" << squares.size();
    if (squares.empty()) {
        return failed(ReferenceText::noSquare());
    }
    if (squares.size() > 1) {
        return failed(ReferenceText::severalSquares(qsizetype(squares.size())));
    }
    return squares.front();
}

} // namespace

Result<ReferenceObject> findReference(const QImage& counted, const PixelSpan& span,
                                      const LeafSplit& split, const QImage& colours,
                                      ReferenceKind kind, bool beyondCounted)
{
    return findReferenceIn(CountedRows(counted), span, split, colours, kind, beyondCounted);
}

Result<ReferenceObject> findReference(const CountedRuns& counted, const LeafSplit& split,
                                      const QImage& colours, ReferenceKind kind, bool beyondCounted)
{
    const PixelSpan& span = counted.span;
    if (span.isEmpty() || span.x0 < 0 || span.y0 < 0 || span.x1 >= colours.width() ||
        span.y1 >= colours.height() ||
        counted.rowStart.size() != size_t(span.y1 - span.y0 + 1) + 1) {
        return failed(kind == ReferenceKind::Square ? ReferenceText::noSquare()
                                                    : ReferenceText::noObject());
    }
    return findReferenceIn(CountedRows(counted), span, split, colours, kind, beyondCounted);
}

Result<ReferenceObject> referenceAt(const QImage& source, QPoint at)
{
    QImage converted;
    const QImage* picture = &source;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32) {
        converted = source.convertToFormat(QImage::Format_RGB32);
        picture = &converted;
    }
    if (!picture->rect().contains(at)) {
        return failed(ReferenceText::nothingThere());
    }
    // The object's extent first: the pixels of about the clicked colour connected to
    // the click; then a close look at it within that box.
    const Colour seed =
        colourOf(reinterpret_cast<const QRgb*>(picture->constScanLine(at.y()))[at.x()]);
    const int w = picture->width();
    const int h = picture->height();
    std::vector<std::uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<QPoint> stack{at};
    seen[size_t(at.y()) * size_t(w) + size_t(at.x())] = 1;
    QRect box;
    qint64 reached = 0;
    const qint64 limit = qint64(w) * h / 2;
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        box |= QRect(p, QSize(1, 1));
        if (++reached > limit) {
            return failed(ReferenceText::nothingThere());
        }
        const QPoint next[4] = {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1),
                                p - QPoint(0, 1)};
        for (const QPoint& q : next) {
            if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) {
                continue;
            }
            const size_t i = size_t(q.y()) * size_t(w) + size_t(q.x());
            if (seen[i]) {
                continue;
            }
            const Colour c =
                colourOf(reinterpret_cast<const QRgb*>(picture->constScanLine(q.y()))[q.x()]);
            if (std::abs(c.r - seed.r) + std::abs(c.g - seed.g) + std::abs(c.b - seed.b) <= 60) {
                seen[i] = 1;
                stack.push_back(q);
            }
        }
    }
    ObjectLook look(*picture, box, at);
    const ObjectFit fit = look.fit();
    if (!fit.found) {
        return failed(ReferenceText::nothingThere());
    }
    if (fit.touchesBorder) {
        return failed(ReferenceText::tooLarge());
    }
    return objectOf(fit);
}

} // namespace verimetra
