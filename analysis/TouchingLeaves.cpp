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
// Walking one to two times the neck's width along both arms from a corner, the two
// ends are at least this share of the distance walked apart (opensAsAWedge()).
// Crossing margins of made pairs and triples part by 0.29 of it and more, the sides
// of the pale veins' slits on the real scans by 0.1 and less.
constexpr double WedgeOpening = 0.2;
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
    return std::sqrt(a.x * a.x + a.y * a.y);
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
        if (i >= 0 && i < n) {
            return points[size_t(i)];
        }
        return points[size_t(((i % n) + n) % n)];
    }
    // The outline's length from i forwards to j.
    double arc(size_t i, size_t j) const
    {
        return j >= i ? along[j] - along[i] : length - (along[i] - along[j]);
    }
};

// Fills `chain` (reusing its memory) with the outline's chain.
void chainOf(const QPolygonF& outline, Chain& chain)
{
    chain.points.clear();
    const qsizetype n = outline.size();
    // The outline's points are pixels' centres: their integer parts are the pixels.
    int ax = int(outline[0].x());
    int ay = int(outline[0].y());
    if (n == 1) {
        chain.points.push_back({double(ax) + 0.5, double(ay) + 0.5});
    }
    for (qsizetype k = 0; k < n; ++k) {
        const QPointF& next = outline[k + 1 == n ? 0 : k + 1];
        const int bx = int(next.x());
        const int by = int(next.y());
        const int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
        const int dx = (bx > ax) - (bx < ax);
        const int dy = (by > ay) - (by < ay);
        for (int step = 0; step < steps; ++step) {
            chain.points.push_back({double(ax + step * dx) + 0.5, double(ay + step * dy) + 0.5});
        }
        ax = bx;
        ay = by;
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
        const Vec& b = chain.points[i + 1 == m ? 0 : i + 1];
        // One 8-neighbour step.
        length += (a.x != b.x && a.y != b.y) ? std::numbers::sqrt2 : 1.0;
        twiceArea += cross(a, b);
    }
    chain.length = length;
    chain.orientation = twiceArea >= 0 ? 1 : -1;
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

// cornerAngle() at the outline's own scale, cheaper, for every point: for a notch
// the angle's cosine less 2 (from -3 for the sharpest to -1 for none), for an
// outward bend its cosine plus 2 (above 1): ordered as the notches' angles.
double cornerCosine(const Chain& chain, std::ptrdiff_t i, std::ptrdiff_t reach)
{
    const Vec& p = chain.at(i);
    const Vec back = chain.at(i - reach) - p;
    const Vec ahead = chain.at(i + reach) - p;
    const double lengths = std::sqrt(dot(back, back) * dot(ahead, ahead));
    const double cosine = lengths > 0 ? dot(back, ahead) / lengths : -1;
    const double turn = cross(p - chain.at(i - reach), chain.at(i + reach) - p);
    return turn * chain.orientation < 0 ? -cosine - 2 : cosine + 2;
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
    // The hull's points are among the leftmost and the rightmost of each row: those,
    // row by row, are the points in the order the hull is built in.
    double top = chain.points[i].y;
    double bottom = top;
    for (size_t k = i;; k = k + 1 == chain.size() ? 0 : k + 1) {
        top = std::min(top, chain.points[k].y);
        bottom = std::max(bottom, chain.points[k].y);
        if (k == j) {
            break;
        }
    }
    const auto rows = size_t(bottom - top) + 1;
    std::vector<double> left(rows, std::numeric_limits<double>::infinity());
    std::vector<double> right(rows, -std::numeric_limits<double>::infinity());
    for (size_t k = i;; k = k + 1 == chain.size() ? 0 : k + 1) {
        const Vec& p = chain.points[k];
        const auto r = size_t(p.y - top);
        left[r] = std::min(left[r], p.x);
        right[r] = std::max(right[r], p.x);
        if (k == j) {
            break;
        }
    }
    std::vector<Vec> points;
    points.reserve(2 * rows);
    for (size_t r = 0; r < rows; ++r) {
        if (left[r] <= right[r]) {
            points.push_back({left[r], top + double(r)});
            if (right[r] > left[r]) {
                points.push_back({right[r], top + double(r)});
            }
        }
    }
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

// Whether the outline's two arms at point i part as a wedge's sides do: walking one,
// one and a half and two times the neck's width along both, their ends are at least
// WedgeOpening times the distance walked apart. Where two margins cross they part
// so; a pale vein that the threshold turned into a slit into the blade has two sides
// that run on side by side, the vein's width apart, and the sharp notch at its end
// is no place where two leaves meet.
bool opensAsAWedge(const Chain& chain, std::ptrdiff_t i, double neck)
{
    for (const double times : {1.0, 1.5, 2.0}) {
        const double distance = std::max(times * neck, CloseIn);
        const std::ptrdiff_t reach = pointsFor(chain, distance, 2);
        if (norm(chain.at(i - reach) - chain.at(i + reach)) < WedgeOpening * distance) {
            return false;
        }
    }
    return true;
}

// A possible cut between the chain's points i and j.
struct Cut
{
    size_t i = 0;
    size_t j = 0;
    double neck = 0;    // the length of the cut
    double score = 0;   // the neck over the root of the smaller part's area: the lower, the surer
    bool sharp = false; // its corners are sharp enough without the colours
};

// Pixels x0 .. x1 of row `row` (counted from the top of the pixels worked on).
struct PixelRun
{
    int x0 = 0;
    int x1 = 0;
    int row = 0;
};

// Runs in rows: those of row r are runs[rowStart[r]] .. runs[rowStart[r + 1] - 1],
// from left to right.
struct RunRows
{
    std::vector<PixelRun> runs;
    std::vector<int> rowStart;

    // The run of row r that holds column x, or -1.
    int runAt(int r, int x) const
    {
        if (r < 0 || size_t(r) + 1 >= rowStart.size()) {
            return -1;
        }
        for (int k = rowStart[size_t(r)]; k < rowStart[size_t(r) + 1]; ++k) {
            if (runs[size_t(k)].x0 <= x && x <= runs[size_t(k)].x1) {
                return k;
            }
        }
        return -1;
    }

    // The 8-connected set of each run, as the smallest index of a run in it.
    std::vector<int> sets() const
    {
        std::vector<int> parent(runs.size());
        for (size_t k = 0; k < parent.size(); ++k) {
            parent[k] = int(k);
        }
        auto find = [&](int k) {
            while (parent[size_t(k)] != k) {
                parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
                k = parent[size_t(k)];
            }
            return k;
        };
        for (size_t r = 1; r + 1 < rowStart.size(); ++r) {
            int i = rowStart[r - 1];
            int j = rowStart[r];
            while (i < rowStart[r] && j < rowStart[r + 1]) {
                const PixelRun& a = runs[size_t(i)];
                const PixelRun& b = runs[size_t(j)];
                if (b.x0 <= a.x1 + 1 && a.x0 <= b.x1 + 1) {
                    const int ra = find(i);
                    const int rb = find(j);
                    parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
                }
                if (a.x1 < b.x1) {
                    ++i;
                } else {
                    ++j;
                }
            }
        }
        std::vector<int> set(runs.size());
        for (size_t k = 0; k < set.size(); ++k) {
            set[k] = find(int(k));
        }
        return set;
    }
};

// `runs` in rows 0 .. rows - 1, ordered.
RunRows rowsOf(std::vector<PixelRun> runs, int rows)
{
    std::sort(runs.begin(), runs.end(), [](const PixelRun& a, const PixelRun& b) {
        return a.row < b.row || (a.row == b.row && a.x0 < b.x0);
    });
    RunRows table;
    table.rowStart.assign(size_t(rows) + 1, 0);
    for (const PixelRun& run : runs) {
        ++table.rowStart[size_t(run.row) + 1];
    }
    for (size_t r = 1; r < table.rowStart.size(); ++r) {
        table.rowStart[r] += table.rowStart[r - 1];
    }
    table.runs = std::move(runs);
    return table;
}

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
            // One chain a depth, its memory kept from leaf to leaf.
            thread_local std::vector<Chain> chains(MaxDepth);
            Chain& chain = chains[size_t(depth)];
            chainOf(leaf.outline, chain);
            std::vector<Cut> cuts = findCuts(chain);
            for (const Cut& c : cuts) {
                if (widthsAllow(chain, c) && makeCut(leaf, chain, c, depth, out)) {
                    return;
                }
            }
        }
        LeafShape part = placed(leaf);
        if (depth > 0) {
            part.cutApart = true;
            addRuns(leaf, part);
        }
        out.append(part);
    }

private:
    // Whether the neck of `c` is much narrower than both parts, and both are wide
    // enough to be leaves.
    static bool widthsAllow(const Chain& chain, const Cut& c)
    {
        const double narrower = std::min(leastWidth(chain, c.i, c.j), leastWidth(chain, c.j, c.i));
        return c.neck <= NeckShareOfWidth * narrower && narrower >= NarrowestPart;
    }

    bool counted(int x, int y) const
    {
        if (x < m_span.x0 || x > m_span.x1 || y < m_span.y0 || y > m_span.y1) {
            return false;
        }
        return isCountedPixel(
            reinterpret_cast<const std::uint32_t*>(m_picture.constScanLine(y))[x]);
    }

    // The cuts that pass the tests of the shape but for the widths (widthsAllow()),
    // the surest first.
    std::vector<Cut> findCuts(const Chain& chain) const
    {
        std::vector<Cut> cuts;
        const auto n = static_cast<std::ptrdiff_t>(chain.size());
        if (n < 16) {
            return cuts;
        }
        // Corners: the sharpest notches of the outline at its own scale.
        const std::ptrdiff_t reach = std::max<std::ptrdiff_t>(3, n / 80);
        thread_local std::vector<double> angle; // its memory kept from outline to outline
        angle.resize(static_cast<size_t>(n));
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            angle[size_t(i)] = cornerCosine(chain, i, reach);
        }
        std::vector<size_t> corners;
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            // The angle as its cosine minus 2 for a notch: the lower, the sharper.
            const double a = angle[size_t(i)];
            if (a >= -1 || a > -std::cos(CandidateCorner) - 2) {
                continue;
            }
            // The sharpest of its neighbours first, then of all within reach.
            const auto at = [&](std::ptrdiff_t k) {
                const std::ptrdiff_t m = i + k;
                return angle[size_t(m < 0 ? m + n : m >= n ? m - n : m)];
            };
            if (at(-1) < a || at(1) < a) {
                continue;
            }
            bool sharpest = true;
            for (std::ptrdiff_t k = -reach; k <= reach && sharpest; ++k) {
                const double b = at(k);
                sharpest = k == 0 || b >= -1 || b > a || (b == a && k > 0);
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
                if (!opensAsAWedge(chain, si, neck) || !opensAsAWedge(chain, sj, neck)) {
                    continue;
                }
                if (!lineInside(p, q)) {
                    continue;
                }
                // The surer the narrower the neck against the parts; their widths are
                // weighed later, for the surest cuts only (widthsAllow()).
                cuts.push_back(Cut{i, j, neck, neck / std::sqrt(std::min(areaOne, areaTwo)),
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

    // Whether the colours of the loaded picture differ on the two sides of the cut `c`,
    // next to the neck: the mean colours of the counted pixels in a square on either
    // side of the neck's middle, as far from it as the neck is wide, are at least
    // ColoursApart apart.
    bool coloursApart(const Chain& chain, const Cut& c) const
    {
        if (m_colours == nullptr) {
            return false;
        }
        const Vec p = chain.points[c.i];
        const Vec q = chain.points[c.j];
        const double length = std::max(norm(q - p), 1.0);
        const Vec normal{-(q.y - p.y) / length, (q.x - p.x) / length};
        const Vec middle{(p.x + q.x) / 2, (p.y + q.y) / 2};
        const double reach = std::max(c.neck, 4.0);
        const int half = std::max(2, int(c.neck / 4));
        double mean[2][3] = {};
        for (int k = 0; k < 2; ++k) {
            const double side = k == 0 ? 1 : -1;
            const int cx = int(std::floor(middle.x + side * reach * normal.x));
            const int cy = int(std::floor(middle.y + side * reach * normal.y));
            qint64 count = 0;
            for (int y = std::max(cy - half, m_span.y0); y <= std::min(cy + half, m_span.y1); ++y) {
                const auto* pixels =
                    reinterpret_cast<const std::uint32_t*>(m_picture.constScanLine(y));
                for (int x = std::max(cx - half, m_span.x0); x <= std::min(cx + half, m_span.x1);
                     ++x) {
                    if (isCountedPixel(pixels[x])) {
                        const QRgb colour = m_colours->pixel(QPoint(x, y) + m_offset);
                        mean[k][0] += qRed(colour);
                        mean[k][1] += qGreen(colour);
                        mean[k][2] += qBlue(colour);
                        ++count;
                    }
                }
            }
            if (count < 4) {
                return false;
            }
            for (double& channel : mean[k]) {
                channel /= double(count);
            }
        }
        return std::hypot(mean[0][0] - mean[1][0], mean[0][1] - mean[1][1],
                          mean[0][2] - mean[1][2]) >= ColoursApart;
    }

    // Cuts the leaf's pixels along the line of `c` into its two parts and measures
    // each, then cuts each further; false when the line does not part the leaf in
    // two, or when the corners need the colours and the two sides do not differ in
    // them. The work is done on runs of counted pixels, row by row.
    bool makeCut(const LeafShape& leaf, const Chain& chain, const Cut& c, int depth,
                 QList<LeafShape>& out) const
    {
        if (!c.sharp && !coloursApart(chain, c)) {
            return false;
        }
        const QRect box = leaf.bounds;
        const int rows = box.height();

        // The runs of counted pixels of the leaf's rows, and which of them are the leaf's.
        RunRows counted;
        counted.rowStart.reserve(size_t(rows) + 1);
        std::vector<PixelRange> ranges;
        for (int r = 0; r < rows; ++r) {
            counted.rowStart.push_back(int(counted.runs.size()));
            ranges.clear();
            appendCountedRuns(m_picture, box.top() + r, box.left(), box.right(), ranges);
            for (const PixelRange& range : ranges) {
                counted.runs.push_back(PixelRun{range.first, range.last, r});
            }
        }
        counted.rowStart.push_back(int(counted.runs.size()));
        const QPointF first = leaf.outline.first();
        const int leafRun =
            counted.runAt(int(std::floor(first.y())) - box.top(), int(std::floor(first.x())));
        if (leafRun < 0) {
            return false;
        }
        const std::vector<int> countedSet = counted.sets();
        const int leafSet = countedSet[size_t(leafRun)];

        // The wall: the line through the two corners, two pixels beyond each, as the
        // pixels it passes through (4-connected, so that no 8-connected path crosses
        // it): in each row a stretch from wallFrom to wallTo.
        const Vec p = chain.points[c.i];
        const Vec q = chain.points[c.j];
        const Vec along = q - p;
        std::vector<int> wallFrom(size_t(rows), std::numeric_limits<int>::max());
        std::vector<int> wallTo(size_t(rows), std::numeric_limits<int>::min());
        {
            const double length = std::max(norm(along), 1e-9);
            const Vec unit{along.x / length, along.y / length};
            const Vec from{p.x - 2 * unit.x, p.y - 2 * unit.y};
            const Vec to{q.x + 2 * unit.x, q.y + 2 * unit.y};
            int x = int(std::floor(from.x));
            int y = int(std::floor(from.y));
            const int xEnd = int(std::floor(to.x));
            const int yEnd = int(std::floor(to.y));
            const int sx = xEnd > x ? 1 : -1;
            const int sy = yEnd > y ? 1 : -1;
            const double dx = std::abs(to.x - from.x);
            const double dy = std::abs(to.y - from.y);
            constexpr double never = std::numeric_limits<double>::infinity();
            double tx =
                dx > 0
                    ? (sx > 0 ? std::floor(from.x) + 1 - from.x : from.x - std::floor(from.x)) / dx
                    : never;
            double ty =
                dy > 0
                    ? (sy > 0 ? std::floor(from.y) + 1 - from.y : from.y - std::floor(from.y)) / dy
                    : never;
            const double stepX = dx > 0 ? 1 / dx : 0;
            const double stepY = dy > 0 ? 1 / dy : 0;
            for (int guard = 0; guard < 4 * (box.width() + rows) + 16; ++guard) {
                const int r = y - box.top();
                if (r >= 0 && r < rows) {
                    wallFrom[size_t(r)] = std::min(wallFrom[size_t(r)], x);
                    wallTo[size_t(r)] = std::max(wallTo[size_t(r)], x);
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

        // The leaf's runs with the wall taken out of them.
        RunRows pieces;
        std::vector<PixelRun> wall;
        pieces.rowStart.reserve(size_t(rows) + 1);
        for (int r = 0; r < rows; ++r) {
            pieces.rowStart.push_back(int(pieces.runs.size()));
            for (int k = counted.rowStart[size_t(r)]; k < counted.rowStart[size_t(r) + 1]; ++k) {
                if (countedSet[size_t(k)] != leafSet) {
                    continue;
                }
                const PixelRun& run = counted.runs[size_t(k)];
                const int w0 = wallFrom[size_t(r)];
                const int w1 = wallTo[size_t(r)];
                if (w0 > w1 || w1 < run.x0 || w0 > run.x1) {
                    pieces.runs.push_back(run);
                    continue;
                }
                if (run.x0 < w0) {
                    pieces.runs.push_back(PixelRun{run.x0, w0 - 1, r});
                }
                wall.push_back(PixelRun{std::max(run.x0, w0), std::min(run.x1, w1), r});
                if (run.x1 > w1) {
                    pieces.runs.push_back(PixelRun{w1 + 1, run.x1, r});
                }
            }
        }
        pieces.rowStart.push_back(int(pieces.runs.size()));

        // The parts: what the wall leaves joined to the middle of each arc of the outline.
        const auto size = std::ptrdiff_t(chain.size());
        const auto si = std::ptrdiff_t(c.i);
        const auto sj = std::ptrdiff_t(c.j);
        const Vec seedOne = chain.at(si + (sj - si) / 2);
        const Vec seedTwo = chain.at(sj + (size - (sj - si)) / 2);
        const int oneRun =
            pieces.runAt(int(std::floor(seedOne.y)) - box.top(), int(std::floor(seedOne.x)));
        const int twoRun =
            pieces.runAt(int(std::floor(seedTwo.y)) - box.top(), int(std::floor(seedTwo.x)));
        if (oneRun < 0 || twoRun < 0) {
            return false;
        }
        const std::vector<int> pieceSet = pieces.sets();
        const int setOne = pieceSet[size_t(oneRun)];
        const int setTwo = pieceSet[size_t(twoRun)];
        if (setOne == setTwo) {
            return false; // the wall does not part the leaf
        }
        // Pieces the wall cut off from both (at a corner) and the wall's own pixels go
        // to the side of the line they lie on.
        const double sideOne = cross(along, seedOne - p) >= 0 ? 1 : -1;
        auto sideOf = [&](double x, double y) {
            return cross(along, Vec{x - p.x, y - p.y}) * sideOne >= 0 ? 0 : 1;
        };
        std::vector<PixelRun> assigned[2];
        for (size_t k = 0; k < pieces.runs.size(); ++k) {
            const PixelRun& run = pieces.runs[k];
            const int set = pieceSet[k];
            const int part = set == setOne ? 0
                             : set == setTwo
                                 ? 1
                                 : sideOf((run.x0 + run.x1 + 1) / 2.0, box.top() + run.row + 0.5);
            assigned[part].push_back(run);
        }
        for (const PixelRun& run : wall) {
            for (int x = run.x0; x <= run.x1;) {
                const int part = sideOf(x + 0.5, box.top() + run.row + 0.5);
                int end = x;
                while (end < run.x1 && sideOf(end + 1.5, box.top() + run.row + 0.5) == part) {
                    ++end;
                }
                assigned[part].push_back(PixelRun{x, end, run.row});
                x = end + 1;
            }
        }

        // What of a part is left apart from its largest piece (a pixel at a corner)
        // goes over to the other part, which it touches.
        for (int k = 0; k < 2; ++k) {
            const RunRows part = rowsOf(std::move(assigned[k]), rows);
            const std::vector<int> set = part.sets();
            std::vector<qint64> pixels(part.runs.size(), 0);
            for (size_t n = 0; n < part.runs.size(); ++n) {
                pixels[size_t(set[n])] += part.runs[n].x1 - part.runs[n].x0 + 1;
            }
            const auto largest =
                int(std::max_element(pixels.begin(), pixels.end()) - pixels.begin());
            assigned[k].clear();
            for (size_t n = 0; n < part.runs.size(); ++n) {
                assigned[set[n] == largest ? k : 1 - k].push_back(part.runs[n]);
            }
        }

        // Each part is measured as one leaf of its own, on a picture of its own, and
        // may be cut again.
        LeafShape measured[2];
        QImage pictures[2];
        QPoint origins[2];
        for (int k = 0; k < 2; ++k) {
            QRect bounds;
            for (const PixelRun& run : assigned[k]) {
                bounds |= QRect(run.x0, box.top() + run.row, run.x1 - run.x0 + 1, 1);
            }
            if (bounds.isEmpty()) {
                return false;
            }
            const QRect frame = bounds.adjusted(-1, -1, 1, 1);
            origins[k] = frame.topLeft();
            // Each depth keeps the memory of its two parts' pictures from cut to cut.
            thread_local std::vector<std::vector<std::uint32_t>> memory(2 * MaxDepth);
            std::vector<std::uint32_t>& pixels = memory[size_t(2 * depth + k)];
            pixels.assign(size_t(frame.width()) * size_t(frame.height()), 0xFFFFFFFFu);
            pictures[k] =
                QImage(reinterpret_cast<uchar*>(pixels.data()), frame.width(), frame.height(),
                       qsizetype(frame.width()) * 4, QImage::Format_RGB32);
            for (const PixelRun& run : assigned[k]) {
                auto* line = reinterpret_cast<QRgb*>(
                    pictures[k].scanLine(box.top() + run.row - frame.top()));
                std::fill_n(line + (run.x0 - frame.left()), run.x1 - run.x0 + 1, 0xFFFF0000u);
            }
            const LeafSplit split =
                splitLeaves(pictures[k], PixelSpan{0, 0, frame.width() - 1, frame.height() - 1}, 1);
            if (split.leaves.size() != 1) {
                qCDebug(touchingLeaves)
                    << "a cut of the leaf at" << leaf.centroid + QPointF(m_offset)
                    << "leaves more than two parts; not cut";
                return false;
            }
            measured[k] = split.leaves.first();
        }
        for (int k = 0; k < 2; ++k) {
            const Cutter part(pictures[k],
                              PixelSpan{0, 0, pictures[k].width() - 1, pictures[k].height() - 1},
                              m_offset + origins[k], m_edges, m_minLeafPixels, m_colours);
            part.cut(measured[k], depth + 1, out);
        }
        return true;
    }

    // The runs of `leaf`'s pixels into `part`, in the pixels of the picture split:
    // this cutter's picture holds the counted pixels of that one leaf.
    void addRuns(const LeafShape& leaf, LeafShape& part) const
    {
        const QRect rows = leaf.bounds & m_picture.rect();
        thread_local std::vector<PixelRange> found; // its memory kept from leaf to leaf
        part.cutRuns.clear();
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            found.clear();
            appendCountedRuns(m_picture, y, rows.left(), rows.right(), found);
            for (const PixelRange& run : found) {
                part.cutRuns.push_back(
                    LeafRun{y + m_offset.y(), run.first + m_offset.x(), run.last + m_offset.x()});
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
