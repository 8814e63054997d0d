#include "analysis/TouchingLeaves.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace verimetra {

Q_LOGGING_CATEGORY(touchingLeaves, "verimetra.touchingleaves")

namespace {

// The widest mean angle between the outline's two arms at the two corners, seen from
// outside, for corners where two leaves meet, and the widest angle at either corner.
// Two blades overlapping along a stretch of margin a third as wide as the narrower
// one make about 50 degrees at each corner; where the tip of one pokes into the side
// of another, one corner may be wide but the other is the sharper. A round bend of
// the width of the neck makes about 125 degrees at both.
constexpr double SharpCorners = 100.0 * std::numbers::pi / 180.0;
constexpr double WidestCorner = 140.0 * std::numbers::pi / 180.0;
// The same where the two sides differ in colour.
constexpr double SharpCornersInColour = 135.0 * std::numbers::pi / 180.0;
constexpr double WidestCornerInColour = 160.0 * std::numbers::pi / 180.0;
// Close in, an eighth of the neck's width from the corners but at least CloseIn
// pixels (closer, the pixels' steps blur any corner), the corners' mean angle is at
// most CloseInCorners: where two margins cross it is as sharp as farther out, where
// a sinus between lobes has a round bottom it is wide.
constexpr double CloseIn = 6;
constexpr double CloseInCorners = 115.0 * std::numbers::pi / 180.0;
constexpr double CloseInCornersInColour = 155.0 * std::numbers::pi / 180.0;
// The widest angle of a corner considered at all, at the outline's own scale.
constexpr double CandidateCorner = 150.0 * std::numbers::pi / 180.0;
// The most corners weighed on one outline, the sharpest first.
constexpr size_t MaxCorners = 48;
// The neck is at most this share of each part's least width ...
constexpr double NeckShareOfWidth = 0.6;
// ... and at most this share of the outline of each part.
constexpr double NeckShareOfOutline = 0.25;
// Walking as far as the neck is wide along the outline from each corner into a part,
// the part is at least this much wider than the neck: a stalk or a lobe is not.
constexpr double Widening = 1.6;
// Walking three times as far as the neck is wide from a corner along both its arms,
// the two ends are at least this share of the neck apart: two margins that cross
// part, the two sides of a narrow slit into the blade (a pale vein) do not.
constexpr double Opening = 0.35;
// Each part is at least this many times the smallest leaf ...
constexpr double PartOfLeaves = 4;
// ... and at least this many pixels wide: narrower things are a leaf's ragged
// edge, or a leaf only partly counted.
constexpr double NarrowestPart = 10;
// The distance between the two parts' mean colours (red, green, blue, 0 to 255)
// from which they differ in colour.
constexpr double ColoursApart = 40.0;
// How many times a leaf is cut at most: a group of touching leaves.
constexpr int MaxDepth = 8;

struct Vec
{
    double x = 0;
    double y = 0;
};

Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y};
}

double cross(Vec a, Vec b)
{
    return a.x * b.y - a.y * b.x;
}

double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}

double norm(Vec a)
{
    return std::hypot(a.x, a.y);
}

// The outer outline of a leaf as the closed chain of its edge pixels' centres, one
// 8-neighbour step apart, in the order the split traced them.
struct Chain
{
    std::vector<Vec> points;
    std::vector<double> along; // the outline's length from the first point to each
    std::vector<double> area;  // twice the signed area swept from the first point to each
    double length = 0;
    double orientation = 1; // the sign of the area it encloses

    size_t size() const { return points.size(); }
    const Vec& at(std::ptrdiff_t i) const
    {
        const auto n = static_cast<std::ptrdiff_t>(points.size());
        return points[size_t(((i % n) + n) % n)];
    }
    // The outline's length from i forwards to j.
    double arc(size_t i, size_t j) const
    {
        return j >= i ? along[j] - along[i] : length - (along[i] - along[j]);
    }
};

Chain chainOf(const QPolygonF& outline)
{
    Chain chain;
    const qsizetype n = outline.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QPointF a = outline[k];
        const QPointF b = outline[(k + 1) % n];
        const int ax = int(std::floor(a.x()));
        const int ay = int(std::floor(a.y()));
        const int bx = int(std::floor(b.x()));
        const int by = int(std::floor(b.y()));
        const int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
        const int dx = (bx > ax) - (bx < ax);
        const int dy = (by > ay) - (by < ay);
        if (n == 1) {
            chain.points.push_back({double(ax) + 0.5, double(ay) + 0.5});
        }
        for (int s = 0; s < steps; ++s) {
            chain.points.push_back({double(ax + s * dx) + 0.5, double(ay + s * dy) + 0.5});
        }
    }
    const size_t m = chain.points.size();
    chain.along.resize(m);
    chain.area.resize(m);
    double length = 0;
    double twiceArea = 0;
    for (size_t i = 0; i < m; ++i) {
        chain.along[i] = length;
        chain.area[i] = twiceArea;
        const Vec& a = chain.points[i];
        const Vec& b = chain.points[(i + 1) % m];
        length += norm(b - a);
        twiceArea += cross(a, b);
    }
    chain.length = length;
    chain.orientation = twiceArea >= 0 ? 1 : -1;
    return chain;
}

// The angle between the outline's two arms at point i, reaching `reach` points either
// way; positive where the outline bends inwards (a notch), negative where outwards.
// A straight outline gives pi either way, a sharp notch a small positive angle.
double cornerAngle(const Chain& chain, std::ptrdiff_t i, std::ptrdiff_t reach)
{
    const Vec& p = chain.at(i);
    const Vec back = chain.at(i - reach) - p;
    const Vec ahead = chain.at(i + reach) - p;
    const double angle = std::atan2(std::abs(cross(back, ahead)), dot(back, ahead));
    // Walking the outline the way it encloses the leaf, a notch turns against it.
    const double turn = cross(p - chain.at(i - reach), chain.at(i + reach) - p);
    return turn * chain.orientation < 0 ? angle : -angle;
}

// How many points of the chain span `length` of outline, at least `least`.
std::ptrdiff_t pointsFor(const Chain& chain, double length, std::ptrdiff_t least)
{
    const double step = chain.length / double(chain.size());
    return std::max(least, static_cast<std::ptrdiff_t>(std::lround(length / step)));
}

// The least width of the polygon of the chain's points i .. j (forwards) closed by
// the line from j to i: the least, over the edges of its convex hull, of the
// farthest point from the edge's line.
double leastWidth(const Chain& chain, size_t i, size_t j)
{
    std::vector<Vec> points;
    for (size_t k = i;; k = (k + 1) % chain.size()) {
        points.push_back(chain.points[k]);
        if (k == j) {
            break;
        }
    }
    std::sort(points.begin(), points.end(),
              [](Vec a, Vec b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
    points.erase(std::unique(points.begin(), points.end(),
                             [](Vec a, Vec b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    if (points.size() < 3) {
        return 1;
    }
    std::vector<Vec> hull(2 * points.size());
    size_t k = 0;
    for (const Vec& p : points) {
        while (k >= 2 && cross(hull[k - 1] - hull[k - 2], p - hull[k - 2]) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    const size_t lower = k + 1;
    for (size_t n = points.size() - 1; n-- > 0;) {
        while (k >= lower && cross(hull[k - 1] - hull[k - 2], points[n] - hull[k - 2]) <= 0) {
            --k;
        }
        hull[k++] = points[n];
    }
    hull.resize(k - 1);
    double least = std::numeric_limits<double>::infinity();
    for (size_t e = 0; e < hull.size(); ++e) {
        const Vec a = hull[e];
        const Vec edge = hull[(e + 1) % hull.size()] - a;
        const double edgeLength = norm(edge);
        if (edgeLength == 0) {
            continue;
        }
        double farthest = 0;
        for (const Vec& p : hull) {
            farthest = std::max(farthest, std::abs(cross(edge, p - a)) / edgeLength);
        }
        least = std::min(least, farthest);
    }
    return std::isfinite(least) ? least + 1 : 1;
}

// A possible cut between the chain's points i and j.
struct Cut
{
    size_t i = 0;
    size_t j = 0;
    double neck = 0;    // the length of the cut
    double score = 0;   // the neck over the narrower part's width: the lower, the surer
    bool sharp = false; // its corners are sharp enough without the colours
};

class Cutter
{
public:
    // Cuts the leaves of `picture` over `span`; the picture's pixel (x, y) is the
    // pixel (x, y) + `offset` of the picture split, whose span is `edges`.
    Cutter(const QImage& picture, const PixelSpan& span, QPoint offset, const PixelSpan& edges,
           double minLeafPixels, const QImage* colours)
        : m_picture(picture), m_span(span), m_offset(offset), m_edges(edges),
          m_minLeafPixels(minLeafPixels), m_colours(colours)
    {
    }

    void cut(const LeafShape& leaf, int depth, QList<LeafShape>& out) const
    {
        if (depth < MaxDepth && double(leaf.pixels) >= 2 * m_minLeafPixels) {
            const Chain chain = chainOf(leaf.outline);
            std::vector<Cut> cuts = findCuts(chain);
            for (const Cut& c : cuts) {
                if (makeCut(leaf, chain, c, depth, out)) {
                    return;
                }
            }
        }
        out.append(placed(leaf));
    }

private:
    bool counted(int x, int y) const
    {
        if (x < m_span.x0 || x > m_span.x1 || y < m_span.y0 || y > m_span.y1) {
            return false;
        }
        return isCountedPixel(
            reinterpret_cast<const std::uint32_t*>(m_picture.constScanLine(y))[x]);
    }

    // The cuts that pass every test of the shape, the surest first.
    std::vector<Cut> findCuts(const Chain& chain) const
    {
        std::vector<Cut> cuts;
        const auto n = static_cast<std::ptrdiff_t>(chain.size());
        if (n < 16) {
            return cuts;
        }
        // Corners: the sharpest notches of the outline at its own scale.
        const std::ptrdiff_t reach = std::max<std::ptrdiff_t>(3, n / 80);
        std::vector<double> angle(static_cast<size_t>(n));
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            angle[size_t(i)] = cornerAngle(chain, i, reach);
        }
        std::vector<size_t> corners;
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            const double a = angle[size_t(i)];
            if (a <= 0 || a > CandidateCorner) {
                continue;
            }
            bool sharpest = true;
            for (std::ptrdiff_t k = -reach; k <= reach && sharpest; ++k) {
                const double b = angle[size_t(((i + k) % n + n) % n)];
                sharpest = k == 0 || b <= 0 || b > a || (b == a && k > 0);
            }
            if (sharpest) {
                corners.push_back(size_t(i));
            }
        }
        if (corners.size() > MaxCorners) {
            std::partial_sort(corners.begin(), corners.begin() + MaxCorners, corners.end(),
                              [&](size_t a, size_t b) { return angle[a] < angle[b]; });
            corners.resize(MaxCorners);
            std::sort(corners.begin(), corners.end());
        }

        const bool colours = m_colours != nullptr;
        const double meanLimit = colours ? SharpCornersInColour : SharpCorners;
        const double widestLimit = colours ? WidestCornerInColour : WidestCorner;
        for (size_t a = 0; a < corners.size(); ++a) {
            for (size_t b = a + 1; b < corners.size(); ++b) {
                const size_t i = corners[a];
                const size_t j = corners[b];
                const Vec p = chain.points[i];
                const Vec q = chain.points[j];
                const double neck = norm(q - p);
                const double arcOne = chain.arc(i, j);
                const double arcTwo = chain.length - arcOne;
                if (neck > NeckShareOfOutline * std::min(arcOne, arcTwo)) {
                    continue;
                }
                // Sharp at the scale of the neck, and close in: where two margins cross,
                // not in the round bottom of a sinus between lobes.
                const std::ptrdiff_t near = pointsFor(chain, neck / 2, 3);
                const std::ptrdiff_t closeIn = pointsFor(chain, std::max(neck / 8, CloseIn), 3);
                const double atP = cornerAngle(chain, std::ptrdiff_t(i), near);
                const double atQ = cornerAngle(chain, std::ptrdiff_t(j), near);
                const double inP = cornerAngle(chain, std::ptrdiff_t(i), closeIn);
                const double inQ = cornerAngle(chain, std::ptrdiff_t(j), closeIn);
                if (atP <= 0 || atQ <= 0 || (atP + atQ) / 2 > meanLimit ||
                    std::max(atP, atQ) > widestLimit || inP <= 0 || inQ <= 0 ||
                    (inP + inQ) / 2 > (colours ? CloseInCornersInColour : CloseInCorners)) {
                    continue;
                }
                // Both parts widen fast away from the neck.
                const std::ptrdiff_t walk = pointsFor(chain, std::max(neck, 4.0), 4);
                const auto si = std::ptrdiff_t(i);
                const auto sj = std::ptrdiff_t(j);
                if (2 * walk >= sj - si || 2 * walk >= n - (sj - si)) {
                    continue;
                }
                const double widthOne = norm(chain.at(si + walk) - chain.at(sj - walk));
                const double widthTwo = norm(chain.at(si - walk) - chain.at(sj + walk));
                if (widthOne < Widening * std::max(neck, 1.0) ||
                    widthTwo < Widening * std::max(neck, 1.0)) {
                    continue;
                }
                // Both corners open as wedges do, not as a slit along a pale vein does.
                const std::ptrdiff_t wedge = pointsFor(chain, 3 * std::max(neck, 4.0), 4);
                if (norm(chain.at(si - wedge) - chain.at(si + wedge)) < Opening * neck ||
                    norm(chain.at(sj - wedge) - chain.at(sj + wedge)) < Opening * neck) {
                    continue;
                }
                // Both parts are leaves, much wider than the neck.
                const double sweptOne = chain.area[j] - chain.area[i] + cross(q, p);
                const double sweptAll =
                    chain.area.back() + cross(chain.points.back(), chain.points.front());
                const double areaOne = std::abs(sweptOne) / 2 + arcOne / 2;
                const double areaTwo = std::abs(sweptAll - sweptOne) / 2 + arcTwo / 2;
                if (std::min(areaOne, areaTwo) < PartOfLeaves * m_minLeafPixels) {
                    continue;
                }
                if (!lineInside(p, q)) {
                    continue;
                }
                const double narrower = std::min(leastWidth(chain, i, j), leastWidth(chain, j, i));
                if (neck > NeckShareOfWidth * narrower || narrower < NarrowestPart) {
                    continue;
                }
                cuts.push_back(Cut{i, j, neck, neck / narrower,
                                   (atP + atQ) / 2 <= SharpCorners &&
                                       std::max(atP, atQ) <= WidestCorner &&
                                       (inP + inQ) / 2 <= CloseInCorners});
            }
        }
        std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
            return a.sharp != b.sharp ? a.sharp : a.score < b.score;
        });
        return cuts;
    }

    // Whether the straight line from p to q runs over counted pixels (a hole may lie
    // on a short stretch of it).
    bool lineInside(Vec p, Vec q) const
    {
        const int steps = std::max(2, int(std::ceil(norm(q - p))));
        int outside = 0;
        for (int s = 0; s <= steps; ++s) {
            const double t = double(s) / steps;
            const int x = int(std::floor(p.x + t * (q.x - p.x)));
            const int y = int(std::floor(p.y + t * (q.y - p.y)));
            outside += counted(x, y) ? 0 : 1;
        }
        return outside * 5 <= steps;
    }

    // Cuts the leaf's pixels along the line of `c` into its two parts and measures
    // each; false when the line does not part them into two leaves, or when the
    // corners need the colours and the two sides do not differ in them.
    bool makeCut(const LeafShape& leaf, const Chain& chain, const Cut& c, int depth,
                 QList<LeafShape>& out) const
    {
        const QRect box = leaf.bounds.adjusted(-1, -1, 1, 1);
        const int w = box.width();
        const int h = box.height();
        enum : std::uint8_t
        {
            Outside,
            Leaf,
            Wall,
            PartOne,
            PartTwo
        };
        std::vector<std::uint8_t> label(size_t(w) * size_t(h), Outside);
        auto index = [&](int x, int y) {
            return size_t(y - box.top()) * size_t(w) + size_t(x - box.left());
        };

        // The leaf's own pixels: the 8-connected set of its first pixel.
        const QPointF first = leaf.outline.first();
        std::vector<QPoint> stack{QPoint(int(std::floor(first.x())), int(std::floor(first.y())))};
        label[index(stack.back().x(), stack.back().y())] = Leaf;
        while (!stack.empty()) {
            const QPoint at = stack.back();
            stack.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = at.x() + dx;
                    const int y = at.y() + dy;
                    if (box.contains(x, y) && label[index(x, y)] == Outside && counted(x, y)) {
                        label[index(x, y)] = Leaf;
                        stack.push_back(QPoint(x, y));
                    }
                }
            }
        }

        // The wall: the line through the two corners, drawn 4-connected so that no
        // 8-connected path crosses it, two pixels beyond each corner.
        const Vec p = chain.points[c.i];
        const Vec q = chain.points[c.j];
        const Vec along = q - p;
        const double length = std::max(norm(along), 1e-9);
        const Vec unit{along.x / length, along.y / length};
        const Vec from{p.x - 2 * unit.x, p.y - 2 * unit.y};
        const Vec to{q.x + 2 * unit.x, q.y + 2 * unit.y};
        {
            int x = int(std::floor(from.x));
            int y = int(std::floor(from.y));
            const int xEnd = int(std::floor(to.x));
            const int yEnd = int(std::floor(to.y));
            const int sx = xEnd > x ? 1 : -1;
            const int sy = yEnd > y ? 1 : -1;
            const double dx = std::abs(to.x - from.x);
            const double dy = std::abs(to.y - from.y);
            // Walk the pixels the line passes through, one side step at a time.
            double tx = dx > 0 ? (sx > 0 ? (std::floor(from.x) + 1 - from.x)
                                         : (from.x - std::floor(from.x))) /
                                     dx
                               : std::numeric_limits<double>::infinity();
            double ty = dy > 0 ? (sy > 0 ? (std::floor(from.y) + 1 - from.y)
                                         : (from.y - std::floor(from.y))) /
                                     dy
                               : std::numeric_limits<double>::infinity();
            const double stepX = dx > 0 ? 1 / dx : 0;
            const double stepY = dy > 0 ? 1 / dy : 0;
            for (int guard = 0; guard < 4 * (w + h) + 8; ++guard) {
                if (box.contains(x, y) && label[index(x, y)] == Leaf) {
                    label[index(x, y)] = Wall;
                }
                if (x == xEnd && y == yEnd) {
                    break;
                }
                if (tx < ty) {
                    x += sx;
                    tx += stepX;
                } else {
                    y += sy;
                    ty += stepY;
                }
            }
        }

        // Part one: what the wall leaves joined to the middle of the outline's first arc.
        const auto size = std::ptrdiff_t(chain.size());
        const auto si = std::ptrdiff_t(c.i);
        const auto sj = std::ptrdiff_t(c.j);
        const std::ptrdiff_t middleOne = si + (sj - si) / 2;
        const std::ptrdiff_t middleTwo = sj + (size - (sj - si)) / 2;
        const Vec seedOne = chain.at(middleOne);
        const Vec seedTwo = chain.at(middleTwo);
        const QPoint one(int(std::floor(seedOne.x)), int(std::floor(seedOne.y)));
        const QPoint two(int(std::floor(seedTwo.x)), int(std::floor(seedTwo.y)));
        if (!box.contains(one) || !box.contains(two) || label[index(one.x(), one.y())] != Leaf ||
            label[index(two.x(), two.y())] != Leaf) {
            return false;
        }
        stack.push_back(one);
        label[index(one.x(), one.y())] = PartOne;
        while (!stack.empty()) {
            const QPoint at = stack.back();
            stack.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = at.x() + dx;
                    const int y = at.y() + dy;
                    if (box.contains(x, y) && label[index(x, y)] == Leaf) {
                        label[index(x, y)] = PartOne;
                        stack.push_back(QPoint(x, y));
                    }
                }
            }
        }
        if (label[index(two.x(), two.y())] != Leaf) {
            return false; // the wall does not part the leaf
        }
        // The wall's pixels go to the side of the line they lie on; the rest is part two.
        const double sideOne = cross(along, Vec{seedOne.x - p.x, seedOne.y - p.y}) >= 0 ? 1 : -1;
        QImage pictures[2] = {QImage(box.size(), QImage::Format_RGB32),
                              QImage(box.size(), QImage::Format_RGB32)};
        for (QImage& picture : pictures) {
            picture.fill(0xFFFFFFFFu);
        }
        double sum[2][3] = {};
        qint64 count[2] = {};
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                std::uint8_t& l = label[index(x, y)];
                if (l == Wall) {
                    const double side = cross(along, Vec{x + 0.5 - p.x, y + 0.5 - p.y});
                    l = side * sideOne >= 0 ? PartOne : PartTwo;
                } else if (l == Leaf) {
                    l = PartTwo;
                }
                if (l == PartOne || l == PartTwo) {
                    const int k = l == PartOne ? 0 : 1;
                    reinterpret_cast<QRgb*>(pictures[k].scanLine(y - box.top()))[x - box.left()] =
                        0xFFFF0000u;
                    if (!c.sharp && m_colours != nullptr) {
                        const QRgb colour = m_colours->pixel(QPoint(x, y) + m_offset);
                        sum[k][0] += qRed(colour);
                        sum[k][1] += qGreen(colour);
                        sum[k][2] += qBlue(colour);
                        ++count[k];
                    }
                }
            }
        }
        if (!c.sharp) {
            if (m_colours == nullptr || count[0] == 0 || count[1] == 0) {
                return false;
            }
            double apart = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const double d =
                    sum[0][channel] / double(count[0]) - sum[1][channel] / double(count[1]);
                apart += d * d;
            }
            if (std::sqrt(apart) < ColoursApart) {
                return false;
            }
        }

        // Pixels that the wall left apart from their side's part (a pixel at a corner)
        // go over to the other side, which they touch.
        const PixelSpan whole{0, 0, w - 1, h - 1};
        for (int k = 0; k < 2; ++k) {
            const LeafSplit split = splitLeaves(pictures[k], whole, 1);
            if (split.leaves.size() <= 1) {
                continue;
            }
            const auto largest = std::max_element(
                split.leaves.begin(), split.leaves.end(),
                [](const LeafShape& a, const LeafShape& b) { return a.pixels < b.pixels; });
            for (auto stray = split.leaves.begin(); stray != split.leaves.end(); ++stray) {
                if (stray != largest) {
                    moveSet(pictures[k], pictures[1 - k], stray->outline.first());
                }
            }
        }
        // Each part is measured as one leaf of its own, on a picture of its own, and
        // may be cut again.
        LeafShape parts[2];
        for (int k = 0; k < 2; ++k) {
            const LeafSplit split = splitLeaves(pictures[k], whole, 1);
            if (split.leaves.size() != 1) {
                qCDebug(touchingLeaves)
                    << "a cut of the leaf at" << leaf.centroid + QPointF(m_offset)
                    << "leaves more than two parts; not cut";
                return false;
            }
            parts[k] = split.leaves.first();
        }
        for (int k = 0; k < 2; ++k) {
            const Cutter part(pictures[k], whole, m_offset + box.topLeft(), m_edges,
                              m_minLeafPixels, m_colours);
            part.cut(parts[k], depth + 1, out);
        }
        return true;
    }

    // Moves the 8-connected set of counted pixels at `start` from `from` to `to`.
    static void moveSet(QImage& from, QImage& to, QPointF start)
    {
        std::vector<QPoint> stack{QPoint(int(std::floor(start.x())), int(std::floor(start.y())))};
        const QRect inside = from.rect();
        auto pixel = [](QImage& picture, QPoint at) -> QRgb& {
            return reinterpret_cast<QRgb*>(picture.scanLine(at.y()))[at.x()];
        };
        if (!inside.contains(stack.back()) || !isCountedPixel(pixel(from, stack.back()))) {
            return;
        }
        pixel(from, stack.back()) = 0xFFFFFFFFu;
        pixel(to, stack.back()) = 0xFFFF0000u;
        while (!stack.empty()) {
            const QPoint at = stack.back();
            stack.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint next = at + QPoint(dx, dy);
                    if (inside.contains(next) && isCountedPixel(pixel(from, next))) {
                        pixel(from, next) = 0xFFFFFFFFu;
                        pixel(to, next) = 0xFFFF0000u;
                        stack.push_back(next);
                    }
                }
            }
        }
    }

    // A leaf of this cutter's picture in the pixels of the picture split.
    LeafShape placed(LeafShape part) const
    {
        const QPointF shift(m_offset);
        part.bounds.translate(m_offset);
        part.centroid += shift;
        part.lengthFrom += shift;
        part.lengthTo += shift;
        part.outline.translate(shift);
        part.touchesEdge = part.bounds.left() == m_edges.x0 || part.bounds.right() == m_edges.x1 ||
                           part.bounds.top() == m_edges.y0 || part.bounds.bottom() == m_edges.y1;
        return part;
    }

    const QImage& m_picture;
    PixelSpan m_span;
    QPoint m_offset;
    PixelSpan m_edges;
    double m_minLeafPixels = 0;
    const QImage* m_colours = nullptr;
};

} // namespace

QList<LeafShape> cutTouchingLeaves(const QImage& picture, const PixelSpan& requested,
                                   const LeafShape& leaf, double minLeafPixels,
                                   const QImage* colours)
{
    QList<LeafShape> parts;
    if (leaf.outline.isEmpty() || picture.isNull()) {
        parts.append(leaf);
        return parts;
    }
    PixelSpan span = requested;
    span.x0 = std::max(span.x0, 0);
    span.y0 = std::max(span.y0, 0);
    span.x1 = std::min(span.x1, picture.width() - 1);
    span.y1 = std::min(span.y1, picture.height() - 1);
    if (colours != nullptr && colours->size() != picture.size()) {
        colours = nullptr;
    }
    const Cutter cutter(picture, span, QPoint(0, 0), span, std::max(minLeafPixels, 1.0), colours);
    cutter.cut(leaf, 0, parts);
    return parts;
}

} // namespace verimetra
