/*
 * Builds test photographs of leaves together with each leaf's area and bounds, so that measured
 * areas can be checked against known values. makePhotograph first rasterises every leaf into its
 * own coverage mask and lesion mask, plus one shared soft shadow. It then paints the ruler, label
 * and square into a transparent layer. Last, it composites each pixel in order: backdrop, that
 * layer, shadow, leaves, uneven light and grain. All randomness comes from hashing the seed with
 * the coordinates, so equal arguments give equal pictures.
 */
#pragma once

// Leaf photographs drawn with exact truth: a backdrop (white paper, grey paper, blue
// cloth, black velvet, brown soil) under uneven light, leaves with soft shadows,
// lesions and holes, a ruler, a paper label and a red reference square. Each leaf's
// true area is its drawn coverage: the sum of its anti-aliased mask, / 255.

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace madephoto {

enum class Backdrop
{
    WhitePaper,
    GreyPaper,
    BlueCloth,
    BlackVelvet,
    BrownSoil,
};

inline const char* backdropName(Backdrop b)
{
    switch (b) {
    case Backdrop::WhitePaper:
        return "white paper";
    case Backdrop::GreyPaper:
        return "grey paper";
    case Backdrop::BlueCloth:
        return "blue cloth";
    case Backdrop::BlackVelvet:
        return "black velvet";
    case Backdrop::BrownSoil:
        return "brown soil";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// Leaf colours as photographed in full light.
inline constexpr QRgb Green = 0xFF3C7D2A;       // (60, 125, 42)
inline constexpr QRgb YellowGreen = 0xFF8CAA34; // (140, 170, 52)
inline constexpr QRgb Yellow = 0xFFD7C23C;      // (215, 194, 60)
inline constexpr QRgb Senescent = 0xFFB9993A;   // (185, 153, 58)
inline constexpr QRgb RedPurple = 0xFF7A1E4B;   // (122, 30, 75)

// Length and width are both fractions of the picture's width, so a leaf keeps its shape on a
// picture that is not square; only the centre uses the height.
struct MadeLeaf
{
    QPointF centre;      // fractions of the picture's width and height
    double length = 0.2; // fraction of the picture's width
    double width = 0.08; // likewise
    double angle = 0;    // degrees
    QRgb colour = Green;
    bool lesions = false; // brown spots (part of the leaf)
    bool hole = false;    // a hole through it (not part of the leaf)
};

struct Truth
{
    double area = 0; // pixels
    QRectF bounds;   // pixels
};

struct MadePhotograph
{
    QImage picture; // Format_RGB32
    QList<Truth> leaves;
    QRect ruler;
    QRect label;
    QRect square;
};

// Xor-shifts and odd multipliers, each invertible on 32 bits, so distinct inputs give distinct
// outputs.
inline std::uint32_t hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// -1 .. 1, the same for the same inputs.
inline double noise(std::uint32_t seed, int x, int y)
{
    // Dividing the 0..4294967295 hash by 2147483647.5 gives 0..2 with both ends reached, and
    // subtracting 1 gives -1..1.
    return double(hash(seed ^ hash(std::uint32_t(x) * 73856093U ^ std::uint32_t(y) * 19349663U))) /
               2147483647.5 -
           1.0;
}

// Smooth noise: bilinear between random values on a grid of `cell` pixels.
inline double smoothNoise(std::uint32_t seed, int x, int y, int cell)
{
    // With cell 24 and x 50, cx is 2 and fx is 2/24; the four corners are the random values at the
    // cell's grid points.
    const int cx = x / cell;
    const int cy = y / cell;
    const double fx = double(x % cell) / cell;
    const double fy = double(y % cell) / cell;
    const double a = noise(seed, cx, cy);
    const double b = noise(seed, cx + 1, cy);
    const double c = noise(seed, cx, cy + 1);
    const double d = noise(seed, cx + 1, cy + 1);
    // At fx = fy = 0 the result is exactly a, so the values join up across cell edges.
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Two quadratic curves between tips at -l/2 and l/2 with control points w off the axis; a
// quadratic peaks at half its control offset, so the leaf is w wide across the middle. It is
// rotated about its own centre and then moved to the centre.
inline QPainterPath leafPath(const MadeLeaf& leaf, QSize size)
{
    const double l = leaf.length * size.width();
    const double w = leaf.width * size.width();
    QPainterPath path;
    path.moveTo(-l / 2, 0);
    path.quadTo(0, -w, l / 2, 0);
    path.quadTo(0, w, -l / 2, 0);
    QTransform t;
    t.translate(leaf.centre.x() * size.width(), leaf.centre.y() * size.height());
    t.rotate(leaf.angle);
    return t.map(path);
}

// Antialiased filling gives 0..255 coverage per pixel; the Clear mode then erases the cut, so a
// hole counts as no leaf.
inline QImage coverageOf(const QPainterPath& path, QSize size, const QPainterPath& cut = {})
{
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, QColor(0, 0, 0, 255));
    if (!cut.isEmpty()) {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(cut, Qt::transparent);
    }
    return mask;
}

inline MadePhotograph makePhotograph(QSize size, Backdrop backdrop, const QList<MadeLeaf>& leaves,
                                     bool extras = true, std::uint32_t seed = 1)
{
    MadePhotograph made;
    const int w = size.width();
    const int h = size.height();
    // At 2400 pixels across, unit is 2 and the 60-unit square is 120 pixels wide.
    const double unit = w / 1200.0; // sizes are drawn for 1200 pixels across

    // Each leaf's coverage (its truth), its lesions and its shadow (soft: drawn at an
    // eighth of the size and enlarged smoothly).
    QList<QImage> cover;
    QList<QImage> spots;
    // The +1 covers the remainder of the division by 8. Each shadow is the leaf moved right and
    // down in full-size pixels and then scaled down; for a leaf of length 0.2 at 1200 across, the
    // offset is 14.4 right and 20 down.
    QImage shadow(size.width() / 8 + 1, size.height() / 8 + 1, QImage::Format_Alpha8);
    shadow.fill(0);
    {
        QPainter ps(&shadow);
        ps.setRenderHint(QPainter::Antialiasing);
        for (const MadeLeaf& leaf : leaves) {
            QTransform t;
            t.scale(1.0 / 8, 1.0 / 8);
            t.translate(0.035 * leaf.length * w + 6 * unit, 0.05 * leaf.length * w + 8 * unit);
            ps.fillPath(t.map(leafPath(leaf, size)), QColor(0, 0, 0, 150));
        }
    }
    shadow = shadow.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const MadeLeaf& leaf : leaves) {
        const QPainterPath path = leafPath(leaf, size);
        QPainterPath cut;
        if (leaf.hole) {
            // The radius grows with the leaf: length 0.24 at 1200 across gives 25.92 pixels,
            // centred 57.6 pixels from the middle along the leaf's axis.
            const double r = 0.018 * leaf.length * w / 0.2;
            const QPointF c = path.boundingRect().center() +
                              QPointF(0.2 * leaf.length * w * std::cos(leaf.angle * M_PI / 180),
                                      0.2 * leaf.length * w * std::sin(leaf.angle * M_PI / 180));
            cut.addEllipse(c, r, r);
        }
        QImage c = coverageOf(path, size, cut);
        Truth truth;
        qint64 sum = 0;
        for (int y = 0; y < h; ++y) {
            const uchar* row = c.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                sum += row[x];
            }
        }
        truth.area = double(sum) / 255.0;
        truth.bounds = path.boundingRect();
        made.leaves.append(truth);
        cover.append(c);
        QImage s(size, QImage::Format_Alpha8);
        s.fill(0);
        if (leaf.lesions) {
            QPainter p(&s);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF b = path.boundingRect();
            // The five spots use noise that does not depend on the leaf, so every leaf with
            // lesions gets the same pattern relative to its bounds. Spots are not clipped to the
            // leaf; they show only where its coverage is above zero.
            for (int i = 0; i < 5; ++i) {
                const QPointF at(b.center().x() + 0.22 * b.width() * noise(seed + 7, i, 1),
                                 b.center().y() + 0.22 * b.height() * noise(seed + 7, i, 2));
                const double r = (5 + 3 * noise(seed + 7, i, 3)) * unit;
                p.setBrush(QColor(0, 0, 0, 255));
                p.setPen(Qt::NoPen);
                p.drawEllipse(at, r, r * 0.8);
            }
        }
        spots.append(s);
    }

    // The backdrop and the things on it.
    QImage things(size, QImage::Format_ARGB32);
    things.fill(Qt::transparent);
    if (extras) {
        QPainter p(&things);
        made.ruler = QRect(int(0.05 * w), int(0.88 * h), int(0.6 * w), int(40 * unit));
        p.fillRect(made.ruler, QColor(228, 228, 222));
        // A tick every 10 units from 4 units in, 20 units long every tenth, 14 every fifth and 9
        // otherwise, at least 1 pixel wide.
        for (int i = 0; 10 * unit * i < made.ruler.width() - 4 * unit; ++i) {
            const int x = made.ruler.left() + int(4 * unit + 10 * unit * i);
            const int len = int((i % 10 == 0 ? 20 : i % 5 == 0 ? 14 : 9) * unit);
            p.fillRect(QRect(x, made.ruler.top(), std::max(1, int(unit)), len), QColor(20, 20, 20));
        }
        made.label = QRect(int(0.72 * w), int(0.84 * h), int(0.22 * w), int(0.1 * h));
        p.fillRect(made.label, QColor(246, 246, 242));
        for (int i = 0; i < 14; ++i) {
            const int x = made.label.left() + int((8 + 13 * i) * unit);
            p.fillRect(QRect(x, made.label.top() + int(12 * unit), int(3 * unit), int(16 * unit)),
                       QColor(15, 15, 30));
            p.fillRect(QRect(x, made.label.top() + int(40 * unit), int(8 * unit), int(3 * unit)),
                       QColor(15, 15, 30));
        }
        made.square = QRect(int(0.05 * w), int(0.05 * h), int(60 * unit), int(60 * unit));
        p.fillRect(made.square, QColor(200, 38, 44));
    }

    made.picture = QImage(size, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(made.picture.scanLine(y));
        const auto* thing = reinterpret_cast<const QRgb*>(things.constScanLine(y));
        const uchar* shade = shadow.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            double r = 0;
            double g = 0;
            double b = 0;
            switch (backdrop) {
            case Backdrop::WhitePaper:
                r = 236, g = 236, b = 230;
                break;
            case Backdrop::GreyPaper:
                r = 150, g = 151, b = 148;
                break;
            case Backdrop::BlueCloth: {
                const double weave = 10 * ((x / 2 + y / 2) % 2 == 0 ? 1 : -1);
                r = 42 + weave * 0.3, g = 72 + weave * 0.5, b = 150 + weave;
                break;
            }
            case Backdrop::BlackVelvet:
                r = 20, g = 20, b = 23;
                break;
            case Backdrop::BrownSoil: {
                // The +1 keeps each cell at least 1 pixel, so smoothNoise never divides by zero on
                // small pictures.
                const double m = 22 * smoothNoise(seed + 3, x, y, int(24 * unit) + 1) +
                                 8 * smoothNoise(seed + 4, x, y, int(5 * unit) + 1);
                r = 118 + m, g = 86 + 0.8 * m, b = 60 + 0.6 * m;
                break;
            }
            }
            // The shadow dims the backdrop and the things on it but is applied before the leaves,
            // so no leaf is darkened by it; a hole shows the shadowed backdrop.
            const double a = qAlpha(thing[x]) / 255.0;
            r = r * (1 - a) + qRed(thing[x]) * a;
            g = g * (1 - a) + qGreen(thing[x]) * a;
            b = b * (1 - a) + qBlue(thing[x]) * a;
            const double dim = 1 - 0.5 * shade[x] / 255.0;
            r *= dim, g *= dim, b *= dim;
            // A later leaf covers an earlier one where they overlap, yet each truth comes from its
            // own full mask.
            for (qsizetype i = 0; i < leaves.size(); ++i) {
                const double c = cover[i].constScanLine(y)[x] / 255.0;
                if (c == 0) {
                    continue;
                }
                const QRgb base = leaves[i].colour;
                const double s = spots[i].constScanLine(y)[x] / 255.0;
                const double vein =
                    1 + 0.04 * smoothNoise(seed + 9 + std::uint32_t(i), x, y, int(6 * unit) + 1);
                const double lr = (qRed(base) * (1 - s) + 112 * s) * vein;
                const double lg = (qGreen(base) * (1 - s) + 74 * s) * vein;
                const double lb = (qBlue(base) * (1 - s) + 38 * s) * vein;
                r = r * (1 - c) + lr * c;
                g = g * (1 - c) + lg * c;
                b = b * (1 - c) + lb * c;
            }
            // Uneven light: from full at the top left to 70 % at the bottom right.
            const double light = 1.0 - 0.3 * (0.6 * double(x) / w + 0.4 * double(y) / h) +
                                 0.03 * smoothNoise(seed + 5, x, y, int(200 * unit) + 1);
            // Each channel gets up to 3 levels of its own grain, then is clamped to 0..255.
            const auto px = [&](double v, int k) {
                return std::clamp(
                    int(std::lround(v * light + 3 * noise(seed + std::uint32_t(k), x, y))), 0, 255);
            };
            out[x] = qRgb(px(r, 11), px(g, 12), px(b, 13));
        }
    }
    return made;
}

// The usual set: green, yellow-green, yellow and senescent leaves, one with
// lesions, one with a hole, at several angles.
inline QList<MadeLeaf> usualLeaves()
{
    // Fields in order: centre, length, width, angle, colour, lesions, hole; the first leaf has the
    // hole, and the fourth and fifth have lesions.
    return {
        {{0.30, 0.30}, 0.24, 0.10, 20, Green, false, true},
        {{0.68, 0.25}, 0.20, 0.09, -35, YellowGreen, false, false},
        {{0.25, 0.62}, 0.18, 0.08, 75, Yellow, false, false},
        {{0.55, 0.60}, 0.22, 0.11, 5, Senescent, true, false},
        {{0.84, 0.58}, 0.14, 0.07, 60, Green, true, false},
    };
}

} // namespace madephoto
