// Draws Verimetra's own artwork and example images with QPainter and writes them as files:
//
//   app/resources/verimetra-48.png   window and application icon, 48 x 48
//   app/resources/verimetra.svg      the same icon as scalable vector graphics
//   app/resources/background.png     picture in the middle of the empty workspace
//   samples/leaves-white.jpg         three leaves and a ruler on a white scanner bed
//   samples/pale-leaf-shadow.jpg     a pale leaf with a soft shadow on light grey, and a ruler
//   samples/small-leaves.png         many small leaves and a ruler
//   samples/touching-leaves.png      a pair and a row of three leaves that touch, and a ruler
//   samples/README.md                size, scale and the true area of every leaf drawn
//
// Usage: QT_QPA_PLATFORM=offscreen drawart <top folder of the source tree>
//
// Everything is drawn from fixed random seeds, so running it again gives the same pictures.

#include "MadePhotograph.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Angles passed to std::sin and std::cos throughout are in radians; only QTransform::rotate and
// the SVG rotate attribute take degrees.
constexpr double pi = std::numbers::pi;

// The example images are "scanned" at 150 dots per inch.
constexpr double scanDpi = 150.0;
// About 59.055 pixels per centimetre, so one square centimetre is about 3487.5 square pixels.
// Every size in centimetres below is multiplied by this constant, and cm2 divides by its square.
constexpr double pxPerCm = scanDpi / 2.54;
// 150 dots per inch divided by 0.0254 metres per inch is about 5905.5. Image files store
// resolution as whole dots per metre, so it is rounded to 5906.
constexpr int dotsPerMetre = 5906; // 150 dpi, as stored in the files

// ---------------------------------------------------------------------------------------------
// Random numbers and noise

// The output sequence of std::mt19937 is fixed by the C++ standard; the conversions to
// floating point below are our own, so the pictures do not depend on the standard library.
class Random
{
public:
    // Each picture builds its own generator from its own seed, so the draws made for one picture
    // never shift the shapes of another.
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    // Divides the 32-bit output by 2^32, so the result lies in [0, 1). The largest output,
    // 4294967295, gives just under 1, and 0 gives exactly 0.
    double uniform() { return static_cast<double>(engine_()) / 4294967296.0; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Box–Muller transform: two uniform draws give one standard normal value with mean 0 and
    // spread 1. The sine partner is not used, so each call consumes exactly two draws.
    double normal()
    {
        // Uses 1 - uniform(), which lies in (0, 1], so std::log never receives zero.
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * pi * u2);
    }

private:
    std::mt19937 engine_;
};

// Smooth value noise on a wrapping grid, values in about -1 .. 1.
class ValueNoise
{
public:
    // Draws one value per lattice point, cells × cells values, from the caller's generator. A
    // 512-cell noise therefore advances that generator by 262144 draws before anything else uses
    // it, and every later shape depends on that count.
    ValueNoise(Random& random, int cells) : cells_(cells), values_(std::size_t(cells * cells))
    {
        for (double& v : values_) {
            v = random.uniform(-1.0, 1.0);
        }
    }

    // Bilinear interpolation between the four lattice values around (x, y). The result stays
    // within the range of those four corners, so it stays within -1 .. 1. Example: x = 2.5 gives
    // cell 2 and fraction 0.5, so the two corner values are weighted equally.
    double at(double x, double y) const
    {
        // Uses floor rather than truncation so negative coordinates fall into the correct cell:
        // -0.3 gives cell -1 with fraction 0.7.
        const double fx = std::floor(x);
        const double fy = std::floor(y);
        const int ix = static_cast<int>(fx);
        const int iy = static_cast<int>(fy);
        double tx = x - fx;
        double ty = y - fy;
        // Smoothstep 3t² - 2t³ keeps 0 and 1 fixed and flattens the slope at cell edges, so no
        // creases appear along grid lines. For example, 0.25 becomes 0.15625.
        tx = tx * tx * (3.0 - 2.0 * tx);
        ty = ty * ty * (3.0 - 2.0 * ty);
        const double a = value(ix, iy) + (value(ix + 1, iy) - value(ix, iy)) * tx;
        const double b = value(ix, iy + 1) + (value(ix + 1, iy + 1) - value(ix, iy + 1)) * tx;
        return a + (b - a) * ty;
    }

    // Sums octaves, each at half the amplitude and twice the frequency of the one before. Dividing
    // by the sum of the amplitudes keeps the result in -1 .. 1; with 3 octaves that sum is 1.75.
    // The caller must pass at least one octave, or the sum stays 0.
    double fractal(double x, double y, int octaves) const
    {
        double sum = 0.0;
        double amplitude = 1.0;
        double norm = 0.0;
        double frequency = 1.0;
        for (int o = 0; o < octaves; ++o) {
            // The per-octave offsets move each octave away from the shared lattice origin, so the
            // octaves do not line up their grid points.
            sum += amplitude * at(x * frequency + 17.3 * o, y * frequency + 9.1 * o);
            norm += amplitude;
            amplitude *= 0.5;
            frequency *= 2.0;
        }
        return sum / norm;
    }

private:
    // Wraps lattice indices so the noise tiles every `cells` units. Adding cells_ before the
    // second modulo makes negative remainders positive: i = -1 with 512 cells gives 511.
    double value(int i, int j) const
    {
        i = ((i % cells_) + cells_) % cells_;
        j = ((j % cells_) + cells_) % cells_;
        return values_[std::size_t(j * cells_ + i)];
    }

    int cells_;
    std::vector<double> values_;
};

// ---------------------------------------------------------------------------------------------
// Small geometry and colour helpers

QColor withAlpha(QColor c, int alpha)
{
    // Works on its own copy of the colour, so the caller's colour keeps its alpha.
    c.setAlpha(alpha);
    return c;
}

// Samples a quadratic Bézier curve at steps + 1 evenly spaced parameter values, both ends
// included. For example, steps = 24 gives 25 points. The last t is exactly 1, so the last point
// equals b.
std::vector<QPointF> quadCurve(QPointF a, QPointF control, QPointF b, int steps)
{
    std::vector<QPointF> points;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double u = 1.0 - t;
        points.push_back(u * u * a + 2.0 * u * t * control + t * t * b);
    }
    return points;
}

// A filled band along a polyline whose width changes linearly from start to end.
QPainterPath taperedLine(const std::vector<QPointF>& points, double startWidth, double endWidth)
{
    // Offsets each point along the normal of the local direction by half the interpolated width.
    // The left edge is built forward and the right edge backward, so joining them walks out along
    // one side and back along the other as one closed outline.
    QPainterPath path;
    const std::size_t n = points.size();
    // At least two points are needed: the width interpolation below divides by n - 1.
    if (n < 2) {
        return path;
    }
    QPolygonF left;
    QPolygonF right;
    for (std::size_t i = 0; i < n; ++i) {
        // The direction at each point is the central difference of its neighbours. At the two ends
        // the point itself stands in for the missing neighbour, which gives a one-sided
        // difference.
        const QPointF prev = points[i == 0 ? 0 : i - 1];
        const QPointF next = points[i + 1 < n ? i + 1 : n - 1];
        const QPointF d = next - prev;
        double length = std::hypot(d.x(), d.y());
        // Where both neighbours coincide, the direction is the zero vector. Setting the length to
        // 1 leaves the normal at zero and collapses the band to that point instead of dividing by
        // zero.
        if (length < 1e-9) {
            length = 1.0;
        }
        const QPointF normal(-d.y() / length, d.x() / length);
        // Width grows linearly with the point's index, not its arc length. For example, with 5
        // points, widths 6 and 2, point 2 gets width 4.
        const double u = double(i) / double(n - 1);
        const double half = 0.5 * (startWidth + (endWidth - startWidth) * u);
        left << points[i] + normal * half;
        // Prepending reverses the right edge, so it runs from the last point back to the first.
        right.prepend(points[i] - normal * half);
    }
    // closeSubpath joins the right edge's last point, which sits beside points[0], back to the
    // left edge's first point.
    path.addPolygon(left + right);
    path.closeSubpath();
    return path;
}

// Reads the small subset of SVG path data used by the icon: absolute M, L, C, Q and Z.
QPainterPath pathFromSvg(const QString& data)
{
    // Puts spaces around every letter and turns commas into spaces, so that "M4.5 31.5L43.5"
    // splits into the tokens M, 4.5, 31.5, L, 43.5.
    QPainterPath path;
    QString spaced;
    for (const QChar c : data) {
        if (c.isLetter()) {
            spaced += QLatin1Char(' ') + c + QLatin1Char(' ');
        } else if (c == QLatin1Char(',')) {
            spaced += QLatin1Char(' ');
        } else {
            spaced += c;
        }
    }
    const QStringList tokens = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int i = 0;
    QChar command;
    // QStringList::value returns an empty string past the end, and converting an empty string to a
    // number gives 0. Truncated data therefore reads as zeros instead of running out of range.
    const auto number = [&]() { return tokens.value(i++).toDouble(); };
    const auto point = [&]() {
        const double x = number();
        const double y = number();
        return QPointF(x, y);
    };
    while (i < tokens.size()) {
        // A letter token selects a new command. A number token repeats the current one, as SVG
        // path data allows, so "L1 1 2 2" draws two lines.
        if (tokens[i].front().isLetter()) {
            command = tokens[i++].front();
        }
        if (command == QLatin1Char('M')) {
            path.moveTo(point());
            // Following SVG rules, extra coordinate pairs after a move are treated as lines.
            command = QLatin1Char('L');
        } else if (command == QLatin1Char('L')) {
            path.lineTo(point());
        } else if (command == QLatin1Char('C')) {
            // The control points are read into named variables first, because the order in which
            // C++ evaluates function arguments is unspecified. That keeps the token order fixed.
            const QPointF c1 = point();
            const QPointF c2 = point();
            path.cubicTo(c1, c2, point());
        } else if (command == QLatin1Char('Q')) {
            const QPointF c = point();
            path.quadTo(c, point());
        } else if (command == QLatin1Char('Z')) {
            path.closeSubpath();
        } else {
            // A number before the first command, or a token under a command not listed here, is
            // skipped one token at a time.
            ++i;
        }
    }
    return path;
}

double alphaSum(const QImage& image)
{
    // Sums the alpha of every pixel divided by 255, so an opaque pixel counts 1 and an antialiased
    // edge pixel counts its coverage (alpha 128 counts about 0.5). Each scan line is read as QRgb,
    // so the image must use a 32-bit format; callers pass ARGB32_Premultiplied.
    double sum = 0.0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            sum += qAlpha(line[x]);
        }
    }
    return sum / 255.0;
}

// Area in pixels that QPainter fills for a path, antialiased edges counted by their coverage.
double filledPixels(const QPainterPath& path, const QTransform& transform, QSize size)
{
    // Rasterizes the path with the same antialiased QPainter fill used for drawing, so the
    // measured area matches what is painted. Parts outside the image size are clipped and not
    // counted. For example, a 10 × 10 square on whole-pixel corners gives 100.
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(transform);
    p.fillPath(path, Qt::black);
    p.end();
    return alphaSum(mask);
}

bool saveImage(QImage image, const QString& fileName, int quality)
{
    // The resolution is set on this by-value parameter, not on the caller's image.
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QImageWriter writer(fileName);
    // Callers pass 90 for the JPEG files and 0 for the PNG files.
    writer.setQuality(quality);
    if (fileName.endsWith(QLatin1String(".jpg"))) {
        writer.setOptimizedWrite(true);
    }
    // On failure it prints the writer's message and returns false. Callers combine that into their
    // success flag and go on writing the other files.
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(fileName),
                     qPrintable(writer.errorString()));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(fileName));
    return true;
}

bool saveText(const QString& text, const QString& fileName)
{
    QFile file(fileName);
    // Truncates any existing file and writes UTF-8. A failure to open or to write gives false.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(fileName));
    return true;
}

// ---------------------------------------------------------------------------------------------
// The icon: a green leaf lying on a yellow ruler. Drawn from SVG path data so that the PNG and
// the SVG file show exactly the same picture.

struct IconInk
{
    // One path of the icon. The PNG painter and the SVG writer both iterate the same list, so both
    // files share geometry, colours and painting order. `d` uses only the commands pathFromSvg
    // reads, written without spaces before letters.
    QString d;
    QString fill;   // colour, "url(#gradient id)", or empty
    QString stroke; // colour or empty
    double width = 0.0;
    double opacity = 1.0;
    bool leafSpace = false; // drawn in the leaf's own rotated coordinates
};

struct IconGradient
{
    // Matched against an ink's fill written as url(#id).
    QString id;
    // In user space: the painter fills under its current transform, and the SVG uses
    // userSpaceOnUse inside the same group transform. Leaf-space gradient coordinates therefore
    // run across the rotated leaf in both files.
    QPointF from;
    QPointF to;
    // Each pair is an offset from 0 to 1 and a colour string. The same pairs go to
    // QLinearGradient::setColorAt and to the SVG stop elements.
    std::vector<std::pair<double, QString>> stops;
};

// Where the base of the icon leaf sits in the 48 × 48 icon, in pixels.
constexpr double iconLeafX = 12.5;
constexpr double iconLeafY = 32.5;
// In degrees. With y pointing down, -42 turns the leaf's +x axis, its tip, up and to the right.
constexpr double iconLeafAngle = -42.0;

// Two gradients: "ruler" runs down the ruler's height from y 31.5 to 44.5. "leaf" runs from y -11
// to 11 in leaf space, with stops at 0.48 and 0.52 close together so the colour steps sharply at
// the midrib.
std::vector<IconGradient> iconGradients()
{
    return {
        {QStringLiteral("ruler"),
         QPointF(0, 31.5),
         QPointF(0, 44.5),
         {{0.0, QStringLiteral("#f8e08a")}, {1.0, QStringLiteral("#e2b64a")}}},
        {QStringLiteral("leaf"),
         QPointF(0, -11),
         QPointF(0, 11),
         {{0.0, QStringLiteral("#9bd86a")},
          {0.48, QStringLiteral("#5cb04a")},
          {0.52, QStringLiteral("#4a9e40")},
          {1.0, QStringLiteral("#2c7a34")}}},
    };
}

// Builds the ruler, ticks, stalk, blade, midrib and veins as path strings. The order of the list
// is the painting order, so later inks lie over earlier ones.
std::vector<IconInk> iconInks()
{
    QString ticks;
    // Ten ticks at x = 6.5 + 4i, from 6.5 to 42.5, starting at y 32. Even ticks are 6 long and odd
    // ones 3.5.
    for (int i = 0; i <= 9; ++i) {
        const double x = 6.5 + 4.0 * i;
        const double length = (i % 2 == 0) ? 6.0 : 3.5;
        ticks += QStringLiteral("M%1 32L%1 %2").arg(x).arg(32.0 + length);
    }
    // Length of the icon blade in leaf space: its outline runs from the base at 0 to the tip at L.
    const double L = 41.0;
    QString veins;
    // Three vein roots along the midrib, each with one curve per side. Example: x0 = 8, side 1
    // gives "M8 -0.2Q11 4.675 16 8.5". Roots below x 20 reach 8.5, the last root reaches 7.
    for (const double x0 : {8.0, 15.5, 23.0}) {
        for (const int side : {-1, 1}) {
            const double reach = (x0 < 20 ? 8.5 : 7.0) * side;
            veins += QStringLiteral("M%1 %2Q%3 %4 %5 %6")
                         .arg(x0)
                         .arg(-0.2 * side)
                         .arg(x0 + 3.0)
                         .arg(reach * 0.55)
                         .arg(x0 + 8.0)
                         .arg(reach);
        }
    }
    // All leaf-space inks come last and together. iconSvg opens a single group at the first
    // leaf-space ink and closes it at the end, so an outer ink placed after them would land inside
    // the rotated group.
    return {
        {QStringLiteral("M4.5 31.5L43.5 31.5Q45.5 31.5 45.5 33.5L45.5 42.5Q45.5 44.5 43.5 "
                        "44.5L4.5 44.5Q2.5 44.5 2.5 42.5L2.5 33.5Q2.5 31.5 4.5 31.5Z"),
         QStringLiteral("url(#ruler)"), QStringLiteral("#8a6a1c"), 1.0, 1.0, false},
        {ticks, QString(), QStringLiteral("#5c4712"), 1.0, 1.0, false},
        {QStringLiteral("M0.5 0L-6.5 0.8"), QString(), QStringLiteral("#2a6a2c"), 2.2, 1.0, true},
        {QStringLiteral("M0 0C6 -13 %1 -15 %2 0C%3 11 6 13 0 0Z")
             .arg(L * 0.62)
             .arg(L)
             .arg(L * 0.66),
         QStringLiteral("url(#leaf)"), QStringLiteral("#1b5221"), 1.1, 1.0, true},
        {QStringLiteral("M1 0Q%1 -0.8 %2 0").arg(L * 0.5).arg(L - 3.0), QString(),
         QStringLiteral("#ecf7cf"), 1.3, 0.95, true},
        {veins, QString(), QStringLiteral("#ecf7cf"), 0.85, 0.8, true},
    };
}

QTransform iconLeafTransform()
{
    // Translate, then rotate: a leaf point is rotated about the leaf's base and then moved to
    // (12.5, 32.5). This is the same order as the SVG "translate(...) rotate(...)".
    QTransform t;
    t.translate(iconLeafX, iconLeafY);
    t.rotate(iconLeafAngle);
    return t;
}

void paintIcon(QPainter& p)
{
    // The gradients are built once and looked up by id for each ink.
    const std::vector<IconGradient> gradients = iconGradients();
    for (const IconInk& ink : iconInks()) {
        p.save();
        // Combines with the painter's existing transform instead of replacing it. save and restore
        // around each ink keep this transform and the opacity from leaking into the next ink.
        if (ink.leafSpace) {
            p.setTransform(iconLeafTransform(), true);
        }
        p.setOpacity(ink.opacity);
        const QPainterPath path = pathFromSvg(ink.d);
        if (!ink.fill.isEmpty()) {
            if (ink.fill.startsWith(QLatin1String("url(#"))) {
                for (const IconGradient& g : gradients) {
                    // Fills with each gradient whose url form equals the fill text. If no id
                    // matches, the path gets no fill.
                    if (ink.fill == QStringLiteral("url(#%1)").arg(g.id)) {
                        QLinearGradient lg(g.from, g.to);
                        for (const auto& [at, colour] : g.stops) {
                            lg.setColorAt(at, QColor(colour));
                        }
                        p.fillPath(path, lg);
                    }
                }
            } else {
                p.fillPath(path, QColor(ink.fill));
            }
        }
        if (!ink.stroke.isEmpty()) {
            // Round caps and joins for the leaf; flat caps for the ruler and its ticks. This
            // matches the "round" and "butt" line caps written into the SVG.
            QPen pen(QColor(ink.stroke), ink.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (!ink.leafSpace) {
                pen.setCapStyle(Qt::FlatCap);
            }
            p.strokePath(path, pen);
        }
        p.restore();
    }
}

// Writes the same gradients and inks as paintIcon as an SVG document with a 48 × 48 viewBox.
// Numbers go through QString::arg, so the SVG carries the same values the painter parsed.
QString iconSvg()
{
    QString svg;
    svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
                          "viewBox=\"0 0 48 48\">\n"
                          "  <title>Verimetra</title>\n"
                          "  <defs>\n");
    // Each gradient becomes a linearGradient in defs with userSpaceOnUse, so its end points are
    // read in the coordinates of the path that uses it.
    for (const IconGradient& g : iconGradients()) {
        svg += QStringLiteral("    <linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" "
                              "x1=\"%2\" y1=\"%3\" x2=\"%4\" y2=\"%5\">\n")
                   .arg(g.id)
                   .arg(g.from.x())
                   .arg(g.from.y())
                   .arg(g.to.x())
                   .arg(g.to.y());
        for (const auto& [at, colour] : g.stops) {
            svg += QStringLiteral("      <stop offset=\"%1\" stop-color=\"%2\"/>\n")
                       .arg(at)
                       .arg(colour);
        }
        svg += QStringLiteral("    </linearGradient>\n");
    }
    svg += QStringLiteral("  </defs>\n");
    bool inLeaf = false;
    for (const IconInk& ink : iconInks()) {
        // Opens the leaf group once, at the first leaf-space ink; this relies on the inks' order
        // in iconInks.
        if (ink.leafSpace && !inLeaf) {
            svg += QStringLiteral("  <g transform=\"translate(%1 %2) rotate(%3)\">\n")
                       .arg(iconLeafX)
                       .arg(iconLeafY)
                       .arg(iconLeafAngle);
            inLeaf = true;
        }
        const QString fill = ink.fill.isEmpty() ? QStringLiteral("none") : ink.fill;
        QString attributes = QStringLiteral("fill=\"%1\"").arg(fill);
        if (!ink.stroke.isEmpty()) {
            attributes +=
                QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\" stroke-linecap=\"%3\" "
                               "stroke-linejoin=\"round\"")
                    .arg(ink.stroke)
                    .arg(ink.width)
                    .arg(ink.leafSpace ? QStringLiteral("round") : QStringLiteral("butt"));
        }
        // The opacity attribute appears only below 1, matching setOpacity in paintIcon.
        if (ink.opacity < 1.0) {
            attributes += QStringLiteral(" opacity=\"%1\"").arg(ink.opacity);
        }
        // Paths inside the leaf group get two extra spaces of indentation.
        svg += QStringLiteral("%1  <path %2 d=\"%3\"/>\n")
                   .arg(inLeaf ? QStringLiteral("  ") : QString())
                   .arg(attributes)
                   .arg(ink.d);
    }
    if (inLeaf) {
        svg += QStringLiteral("  </g>\n");
    }
    svg += QStringLiteral("</svg>\n");
    return svg;
}

bool writeIcon(const QDir& out)
{
    // A transparent, premultiplied 48 × 48 canvas, so the PNG icon keeps a clear background.
    QImage icon(48, 48, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    paintIcon(p);
    p.end();
    // && stops at the first failure, so if the PNG cannot be written the SVG is not attempted.
    return saveImage(icon, out.filePath(QStringLiteral("app/resources/verimetra-48.png")), 0) &&
           saveText(iconSvg(), out.filePath(QStringLiteral("app/resources/verimetra.svg")));
}

// ---------------------------------------------------------------------------------------------
// Leaf shapes. A leaf is built in its own coordinates: the blade's base at the origin, the tip
// along +x, sizes in pixels.

struct VeinLine
{
    // A polyline in leaf coordinates, painted as a band whose width tapers from startWidth to
    // endWidth.
    std::vector<QPointF> points;
    double startWidth = 1.0;
    double endWidth = 0.5;
    // Scales the vein's alpha when painted: paintLeaf multiplies its vein alphas by it, and
    // paintQuietLeaf does the same.
    double strength = 1.0;
};

struct LeafShape
{
    QPolygonF outline;           // the blade's margin
    std::vector<VeinLine> veins; // midrib first
    // A polyline from just inside the blade's base running towards -x. It is empty when the leaf
    // has no stalk.
    std::vector<QPointF> petiole;
    double petioleWidth = 0.0;
    QPolygonF hole; // an insect's bite through the blade, or empty
    // Length and half width are used by the painters to lay the shading gradients along and across
    // the blade.
    double length = 0.0;
    double halfWidth = 0.0;

    // The blade alone: no stalk and no hole.
    QPainterPath blade() const
    {
        QPainterPath path;
        path.addPolygon(outline);
        path.closeSubpath();
        return path;
    }
    QPainterPath holePath() const
    {
        QPainterPath path;
        if (!hole.isEmpty()) {
            path.addPolygon(hole);
            path.closeSubpath();
        }
        return path;
    }
    // The leaf as painted and measured: blade united with the stalk band, minus the hole. Areas
    // taken from it therefore include the stalk and leave out the bite.
    QPainterPath whole() const
    {
        QPainterPath path = blade();
        if (!petiole.empty()) {
            // The stalk narrows to 80 % of its width at its far end.
            path = path.united(taperedLine(petiole, petioleWidth, petioleWidth * 0.8));
        }
        if (!hole.isEmpty()) {
            path = path.subtracted(holePath());
        }
        return path;
    }
};

// A vein from start to end, bowing as it goes, with two faint branches towards the margin.
// Veins are only ever painted onto the blade, so a branch that reaches past the margin simply
// ends there.
void addVein(LeafShape& leaf, QPointF start, QPointF control, QPointF end, double width,
             double strength, int side)
{
    // The main vein is sampled at 25 points and ends at width 0.5. It is pushed before its two
    // branches.
    VeinLine vein;
    vein.points = quadCurve(start, control, end, 24);
    vein.startWidth = width;
    vein.endWidth = 0.5;
    vein.strength = strength;
    leaf.veins.push_back(vein);
    const QPointF span = end - start;
    const double length = std::hypot(span.x(), span.y());
    for (const double at : {0.42, 0.7}) {
        // Branches leave at 42 % and 70 % along the vein: indices 10 and 16 of the 25 points. Both
        // have a neighbour on either side for the direction.
        const std::size_t i = std::size_t(at * (vein.points.size() - 1));
        const QPointF from = vein.points[i];
        const QPointF d = vein.points[i + 1] - vein.points[i - 1];
        const double dl = std::max(1e-9, std::hypot(d.x(), d.y()));
        const QPointF along = d / dl;
        // "Outward" is straight across the leaf's own midrib (y direction, side -1 or +1), not
        // perpendicular to this vein.
        const QPointF out = QPointF(0.0, side);
        // dir1 turns 0.5 rad from the vein towards outward and dir2 turns 1.1 rad. Subtracting a
        // quarter of along bends each branch's far end back.
        const QPointF dir1 = along * std::cos(0.5) + out * std::sin(0.5);
        const QPointF dir2 = along * std::cos(1.1) + out * std::sin(1.1) - along * 0.25;
        // Branches further out are shorter: at 0.42 a branch reaches 0.435 of the vein's chord, at
        // 0.7 it reaches 0.225.
        const double reach = (1.0 - at) * length * 0.75;
        VeinLine branch;
        branch.points = quadCurve(from, from + dir1 * reach * 0.5, from + dir2 * reach, 10);
        // Branches are at least 0.7 wide and fainter, at 0.6 of the vein's strength.
        branch.startWidth = std::max(0.7, width * 0.45);
        branch.endWidth = 0.35;
        branch.strength = strength * 0.6;
        leaf.veins.push_back(branch);
    }
}

// An irregular, slightly oval closed outline around a point.
QPolygonF blob(QPointF centre, double radiusX, double radiusY, double angle, double unevenness,
               Random& random)
{
    // Three random phases, three draws, set the unevenness pattern of each blob.
    double phase[3];
    for (double& ph : phase) {
        ph = random.uniform(0.0, 2.0 * pi);
    }
    QPolygonF polygon;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // 160 points around an ellipse; radiusX and radiusY are the semi-axes before rotation by
    // angle, which is in radians.
    for (int i = 0; i < 160; ++i) {
        const double a = 2.0 * pi * i / 160.0;
        // The three sine weights add up to 1, so the radius factor stays within 1 ± unevenness.
        // With unevenness 0.18, each radius varies between 82 % and 118 %.
        const double f = 1.0 + unevenness * (0.6 * std::sin(2 * a + phase[0]) +
                                             0.3 * std::sin(3 * a + phase[1]) +
                                             0.1 * std::sin(7 * a + phase[2]));
        const double x = radiusX * f * std::cos(a);
        const double y = radiusY * f * std::sin(a);
        polygon << centre + QPointF(c * x - s * y, s * x + c * y);
    }
    return polygon;
}

void addPetiole(LeafShape& leaf, double startX, double length, double width, Random& random)
{
    // One draw sets the sideways curl. The stalk's far end is displaced by up to a quarter of its
    // length.
    const double curl = random.uniform(-0.25, 0.25);
    for (int i = 0; i <= 20; ++i) {
        const double u = i / 20.0;
        // The offset grows with u², so the stalk leaves the blade straight and bends further
        // along. It starts at startX, inside the blade, so the stalk band overlaps the blade and
        // their union has no gap.
        leaf.petiole.emplace_back(startX - u * length, curl * u * u * length);
    }
    leaf.petioleWidth = width;
}

// The outermost point of the outline on one side (-1 above the midrib, +1 below) near x.
QPointF marginAt(const QPolygonF& outline, int side, double x)
{
    QPointF best(x, 0.0);
    for (const QPointF& p : outline) {
        // Looks only at outline points within 2.5 px of x. The start value has y = 0, so only
        // points on the requested side of the midrib can replace it; if there are none, (x, 0) is
        // returned.
        if (std::abs(p.x() - x) < 2.5 && p.y() * side > best.y() * side) {
            best = p;
        }
    }
    return best;
}

// Shape settings for makeBlade. Pixel sizes come from the callers, for example a length given in
// centimetres times pxPerCm.
struct BladeParams
{
    double length = 300.0;
    double halfWidth = 100.0;
    double widestAt = 0.4;   // where along the blade it is widest, 0 = base, 1 = tip
    double tipPower = 1.0;   // above 1 the blade tapers longer towards base and tip
    double bend = 0.0;       // sideways curve of the midrib, as part of the length
    int teeth = 0;           // teeth along each side
    double toothDepth = 0.0; // as part of the local half width
    double wobble = 0.015;   // slow unevenness of the margin
    int secondaryVeins = 7;  // per side, 0 for none
    double midribWidth = 5.0;
    double petioleLength = 0.0;
    double petioleWidth = 0.0;
    double holeRadius = 0.0; // 0 for none
};

// A blade with an entire or toothed margin, from narrow lanceolate to broad ovate.
LeafShape makeBlade(const BladeParams& b, Random& random)
{
    // Random draws happen in a fixed order: 8 for the margin phases, 1 per secondary vein, 1 for
    // the stalk, 3 for the bite. Reordering them changes every later shape made from the same
    // generator.
    LeafShape leaf;
    leaf.length = b.length;
    leaf.halfWidth = b.halfWidth;
    // Picks the exponent that maps widestAt to 0.5, where the sine peaks. For example, widestAt
    // 0.4 gives log 0.5 / log 0.4 ≈ 0.756, and 0.4^0.756 ≈ 0.5. widestAt must lie strictly between
    // 0 and 1.
    const double power = std::log(0.5) / std::log(b.widestAt);
    const auto envelope = [&](double t) {
        // The half width is zero at the base and the tip. tipPower above 1 thins the ends; below 1
        // it fattens them.
        const double s = std::sin(pi * std::pow(std::clamp(t, 0.0, 1.0), power));
        return b.halfWidth * std::pow(std::max(0.0, s), b.tipPower);
    };
    // The midrib bows sideways most in the middle. Example: bend 0.02 on a 567 px blade shifts the
    // middle by about 11 px.
    const auto centre = [&](double t) { return b.bend * b.length * std::sin(pi * t); };
    double wobblePhase[2][3];
    double toothPhase[2];
    // Each side gets its own wobble phases and tooth offset, so the two margins do not mirror each
    // other.
    for (int s = 0; s < 2; ++s) {
        for (double& ph : wobblePhase[s]) {
            ph = random.uniform(0.0, 2.0 * pi);
        }
        toothPhase[s] = random.uniform();
    }
    const auto halfWidthAt = [&](int side, double t) {
        const int s = side > 0 ? 1 : 0;
        double w = envelope(t);
        if (b.teeth > 0) {
            // A sawtooth with `teeth` repeats from base to tip. The phase offset shifts where the
            // teeth fall on each side.
            const double u = b.teeth * t + toothPhase[s];
            const double f = u - std::floor(u);
            // Width runs from 1 - toothDepth at the start of each tooth back up to full width,
            // rising steeply at the end because of the 1.7 power. Example: depth 0.018 dips the
            // margin by 1.8 %.
            w *= 1.0 - b.toothDepth + b.toothDepth * std::pow(f, 1.7);
        }
        // Slow unevenness: the sine weights add up to 1, so the width varies within ± wobble.
        w *= 1.0 + b.wobble * (0.6 * std::sin(2.0 * pi * 1.3 * t + wobblePhase[s][0]) +
                               0.3 * std::sin(2.0 * pi * 3.1 * t + wobblePhase[s][1]) +
                               0.1 * std::sin(2.0 * pi * 7.7 * t + wobblePhase[s][2]));
        return w;
    };
    const auto marginPoint = [&](int side, double t, double inset) {
        return QPointF(t * b.length, centre(t) + side * halfWidthAt(side, t) * inset);
    };

    const int steps = 900;
    // 901 points along the -1 side from base to tip, then back along the +1 side. The +1 pass
    // leaves out t = 0 and t = 1, whose points are already in the outline.
    for (int i = 0; i <= steps; ++i) {
        leaf.outline << marginPoint(-1, double(i) / steps, 1.0);
    }
    for (int i = steps - 1; i >= 1; --i) {
        leaf.outline << marginPoint(1, double(i) / steps, 1.0);
    }

    VeinLine midrib;
    // The midrib has 61 points and stops at 97 % of the length, just short of the tip. It ends at
    // 15 % of its start width, but at least 0.8.
    for (int i = 0; i <= 60; ++i) {
        const double t = 0.97 * i / 60.0;
        midrib.points.emplace_back(t * b.length, centre(t));
    }
    midrib.startWidth = b.midribWidth;
    midrib.endWidth = std::max(0.8, b.midribWidth * 0.15);
    leaf.veins.push_back(midrib);

    // Secondary veins run out from the midrib and bend towards the tip near the margin.
    for (const int side : {-1, 1}) {
        // The +1 side is shifted by 0.35 of a spacing so veins on the two sides alternate rather
        // than pair up.
        const double shift = side > 0 ? 0.35 : 0.0;
        for (int k = 0; k < b.secondaryVeins; ++k) {
            // Vein ends are spaced from 16 % to 92 % of the length, with a jitter of ±0.1 spacing,
            // and capped at 95 %. When secondaryVeins is 0 the loop does not run, so the division
            // never sees zero.
            const double te = std::min(0.95, 0.16 + 0.76 * (k + shift + random.uniform(-0.1, 0.1)) /
                                                        b.secondaryVeins);
            // The vein starts on the midrib further back than its end, more so near the base, and
            // never before 2 %. Example: te = 0.16 gives 0.16 - 0.187 = -0.027, which is raised to
            // 0.02.
            const double ts = std::max(0.02, te - (0.12 + 0.08 * (1.0 - te)));
            const QPointF start(ts * b.length, centre(ts));
            const QPointF end = marginPoint(side, te, 0.9);
            // The control point is 30 % of the way along the blade but 75 % of the way across, so
            // the vein leaves the midrib steeply and then runs towards the tip.
            const QPointF control(start.x() + 0.3 * (end.x() - start.x()),
                                  start.y() + 0.75 * (end.y() - start.y()));
            // Vein ends sit at 90 % of the margin's distance. Width shrinks towards the tip but is
            // at least 1.
            addVein(leaf, start, control, end,
                    std::max(1.0, b.midribWidth * 0.42 * (1.0 - 0.5 * te)), 0.75, side);
        }
    }

    // The stalk starts 2 % of the length inside the blade so that the two overlap.
    if (b.petioleLength > 0) {
        addPetiole(leaf, 0.02 * b.length, b.petioleLength, b.petioleWidth, random);
    }
    if (b.holeRadius > 0) {
        const double t = 0.55;
        // The bite is placed at 55 % of the length, 45 % of the way from the midrib to the +1
        // margin.
        const QPointF at(t * b.length, centre(t) + 0.45 * halfWidthAt(1, t));
        // A slightly oval, uneven hole, 1.25 times as long as it is wide, turned by 0.3 rad.
        leaf.hole = blob(at, 1.25 * b.holeRadius, b.holeRadius, 0.3, 0.18, random);
    }
    return leaf;
}

// A deeply lobed leaf like an oak's: a narrow middle with rounded lobes on both sides.
struct LobedParams
{
    // Sizes are in pixels. halfWidth is the reach of the lobes from the midrib.
    double length = 500.0;
    double halfWidth = 160.0;
    int lobesPerSide = 4;
    double midribWidth = 6.0;
    double petioleLength = 0.0;
    double petioleWidth = 0.0;
};

LeafShape makeLobedLeaf(const LobedParams& o, Random& random)
{
    // A narrow core blade, 36 % of the lobed width and with no side veins, supplies the midrib and
    // the middle of the outline; the lobes are united onto it.
    BladeParams core;
    core.length = o.length;
    core.halfWidth = 0.36 * o.halfWidth;
    core.widestAt = 0.55;
    core.tipPower = 0.9;
    core.wobble = 0.03;
    core.secondaryVeins = 0;
    core.midribWidth = o.midribWidth;
    LeafShape leaf = makeBlade(core, random);
    // The full width is restored for the shading gradients, which span the lobes.
    leaf.halfWidth = o.halfWidth;

    QPainterPath shape = leaf.blade();
    // The lobes' envelope is widest at 62 % of the length; the 0.8 power rounds its ends.
    const double power = std::log(0.5) / std::log(0.62);
    const auto envelope = [&](double t) {
        return o.halfWidth * std::pow(std::sin(pi * std::pow(t, power)), 0.8);
    };
    struct Lobe
    {
        int side;
        double t;
        QPointF tip;
    };
    std::vector<Lobe> lobes;
    for (const int side : {-1, 1}) {
        for (int k = 0; k < o.lobesPerSide; ++k) {
            // Lobe roots are spread from 17 % to 83 % of the length, the +1 side shifted by 0.45
            // of a spacing, with a jitter of ±2 %.
            const double t = 0.17 + 0.66 * (k + (side > 0 ? 0.45 : 0.0)) / o.lobesPerSide +
                             random.uniform(-0.02, 0.02);
            // Each lobe reaches 90 % to 104 % of the envelope at its root.
            const double reach = envelope(t) * random.uniform(0.9, 1.04);
            // The lobe's angle from the midrib in radians falls from about 1.2 near the base to
            // about 0.65 at the tip, so lobes sweep forward, with a jitter of ±0.08.
            const double angle = side * (1.2 - 0.55 * t) + random.uniform(-0.08, 0.08);
            const QPointF dir(std::cos(angle), std::sin(angle));
            const QPointF root(t * o.length, 0.0);
            // The blob is centred halfway out with semi-axis 0.5 × reach, so it spans from the
            // midrib to the lobe's end. Its breadth is capped by the leaf's length so long lobes
            // stay narrow.
            const double along = 0.5 * reach;
            const double across = std::min(0.075 * o.length, 0.42 * reach) + 0.02 * o.length;
            QPainterPath lobe;
            lobe.addPolygon(blob(root + dir * (0.5 * reach), along, across, angle, 0.06, random));
            lobe.closeSubpath();
            shape = shape.united(lobe);
            // The lobe's vein ends at 92 % of its reach, inside the blob.
            lobes.push_back({side, t, root + dir * (0.92 * reach)});
        }
    }
    // The end lobe.
    QPainterPath end;
    // The end lobe is centred at 88.5 % of the length with a semi-axis of 13 %, so it reaches a
    // little past the nominal length.
    end.addPolygon(
        blob(QPointF(0.885 * o.length, 0.0), 0.13 * o.length, 0.1 * o.length, 0.0, 0.05, random));
    end.closeSubpath();
    shape = shape.united(end);

    QPolygonF outline;
    // The united shape can come back as several polygons. The one with the most points becomes the
    // outline, and any others are dropped.
    for (const QPolygonF& polygon : shape.toFillPolygons()) {
        if (polygon.size() > outline.size()) {
            outline = polygon;
        }
    }
    leaf.outline = outline;
    for (const Lobe& lobe : lobes) {
        const QPointF start(std::max(0.02, lobe.t - 0.05) * o.length, 0.0);
        // Each lobe's vein starts 5 % of the length before the lobe's root, never before 2 %. Its
        // control point is pulled back by 2 % of the length so the vein curves forward.
        const QPointF control = start + 0.5 * (lobe.tip - start) + QPointF(-0.02 * o.length, 0);
        addVein(leaf, start, control, lobe.tip, o.midribWidth * 0.45 * (1.1 - 0.5 * lobe.t), 0.75,
                lobe.side);
    }
    if (o.petioleLength > 0) {
        addPetiole(leaf, 0.02 * o.length, o.petioleLength, o.petioleWidth, random);
    }
    return leaf;
}

// A broad leaf with a heart-shaped base and a drip tip, like a lime tree's, described around
// the point where the stalk joins.
struct HeartParams
{
    // Sizes are in pixels except the two ratios. With inset 1 the tip lies about 1.2 × length from
    // the stalk, because of the drip-tip term in makeHeartLeaf.
    double length = 500.0;
    // Scales the across direction: y is multiplied by about this value.
    double widthRatio = 0.62;
    // The +y half is widened and the -y half narrowed by this fraction.
    double asymmetry = 0.04;
    double toothSpacing = 24.0; // along the margin, in pixels
    double toothDepth = 4.0;    // in pixels
    double petioleLength = 150.0;
    double petioleWidth = 7.0;
    double midribWidth = 6.0;
};

LeafShape makeHeartLeaf(const HeartParams& h, Random& random)
{
    LeafShape leaf;
    leaf.length = h.length;
    // Approximate half width, used only to lay the shading gradient across the blade.
    leaf.halfWidth = h.length * h.widthRatio * 0.66;
    double wobblePhase[3];
    for (double& ph : wobblePhase) {
        ph = random.uniform(0.0, 2.0 * pi);
    }
    const auto point = [&](double theta, double inset) {
        // The polar radius is 1 at θ = 0, the tip, and falls to 0 at θ = ±π, the notch where the
        // stalk joins, which gives the heart-shaped base.
        double r = std::pow(0.5 + 0.5 * std::cos(theta), 0.9);
        // Drip tip: the radius near θ = 0 is raised by up to 20 %, fading within about 0.1 rad.
        r *= 1.0 + 0.2 * std::exp(-std::abs(theta) / 0.11);
        r *= 1.0 + 0.02 * (0.6 * std::sin(1.5 * theta + wobblePhase[0]) +
                           0.3 * std::sin(4.2 * theta + wobblePhase[1]) +
                           0.1 * std::sin(9.1 * theta + wobblePhase[2]));
        r *= h.length * inset;
        // The positive-θ side is stretched by 1 + asymmetry and the negative side by 1 -
        // asymmetry. Example: ratio 0.66 and asymmetry 0.04 give 0.686 and 0.634.
        const double squeeze = h.widthRatio * (theta > 0 ? 1.0 + h.asymmetry : 1.0 - h.asymmetry);
        return QPointF(r * std::cos(theta), r * std::sin(theta) * squeeze);
    };
    // The smooth margin first, then teeth spaced evenly along it.
    const int steps = 3000;
    QPolygonF smooth;
    for (int i = 0; i <= steps; ++i) {
        // θ runs from just past -π to just before π, 3001 points, stopping 0.004 rad short of the
        // notch itself.
        smooth << point(-pi + 0.004 + (2.0 * pi - 0.008) * i / steps, 1.0);
    }
    // The arc length travelled starts at a random offset, so the first tooth falls at a random
    // place.
    double travelled = random.uniform(0.0, h.toothSpacing);
    for (int i = 0; i <= steps; ++i) {
        if (i > 0) {
            const QPointF d = smooth[i] - smooth[i - 1];
            travelled += std::hypot(d.x(), d.y());
        }
        const QPointF p = smooth[i];
        const double r = std::hypot(p.x(), p.y());
        const double u = travelled / h.toothSpacing;
        const double f = u - std::floor(u);
        // Teeth shrink to nothing near the stalk: full depth only beyond 15 % of the length from
        // the origin, so the notch stays smooth.
        const double depth = h.toothDepth * std::min(1.0, r / (0.15 * h.length));
        // Pulls each point in radially by between the full depth and 0, following a sawtooth over
        // each toothSpacing of arc length.
        const double offset = -depth + depth * std::pow(f, 1.7);
        leaf.outline << p * ((r + offset) / std::max(r, 1e-9));
    }

    VeinLine midrib;
    // The midrib ends at 96 % of the tip's radius, just inside the margin, and bows sideways by 2
    // % of the length.
    const QPointF tip = point(0.0, 0.96);
    midrib.points = quadCurve(QPointF(0, 0), QPointF(0.5 * tip.x(), 0.02 * h.length), tip, 40);
    midrib.startWidth = h.midribWidth;
    midrib.endWidth = 1.0;
    leaf.veins.push_back(midrib);
    for (const int side : {-1, 1}) {
        // Basal veins fanning out from the stalk.
        for (const double theta : {1.05, 1.85}) {
            // Two basal veins per side fan out from the stalk at 1.05 and 1.85 rad, ending at 82 %
            // of the margin's radius. Their control point is at 82 % of that angle and 45 % of the
            // radius.
            const QPointF end = point(side * theta, 0.82);
            const QPointF control = point(side * theta * 0.82, 0.45);
            addVein(leaf, QPointF(0, 0), control, end, h.midribWidth * (theta < 1.5 ? 0.7 : 0.5),
                    0.8, side);
        }
        // Secondary veins from the midrib.
        for (const double t : {0.3, 0.45, 0.59, 0.72, 0.84}) {
            // Takes midrib sample points at indices 12, 18, 23, 28 and 33 of 41.
            const QPointF start = midrib.points[std::size_t(t * 40)];
            // Each vein ends near the margin 20 % of the length further towards the tip, pulled in
            // to 90 % of that margin's distance from the axis.
            const QPointF edge = marginAt(leaf.outline, side, start.x() + 0.2 * h.length);
            const QPointF end(edge.x(), 0.9 * edge.y());
            const QPointF control(start.x() + 0.25 * (end.x() - start.x()),
                                  start.y() + 0.8 * (end.y() - start.y()));
            addVein(leaf, start, control, end, h.midribWidth * 0.42 * (1.2 - t), 0.7, side);
        }
    }
    // The stalk starts 1 % of the length inside the blade.
    addPetiole(leaf, 0.01 * h.length, h.petioleLength, h.petioleWidth, random);
    return leaf;
}

// ---------------------------------------------------------------------------------------------
// Painting leaves

struct LeafLook
{
    QColor base;       // colour of most of the blade
    QColor nearBase;   // colour near the stalk
    QColor vein;       // colour of the veins
    double texture;    // strength of the mottling, about 0 .. 0.15
    double fold = 1.0; // strength of the light and dark halves either side of the midrib
    // Scales both vein alphas in paintLeaf. The pale leaf uses 0.75 and the small leaves 0.7.
    double veinAlpha = 1.0;
};

struct PlacedLeaf
{
    // Carries the measured areas to the README table.
    QString description;
    QRectF bounds;        // in the image
    double filled = 0.0;  // pixels filled, stalk included, bite excluded
    double petiole = 0.0; // of which the stalk
    double hole = 0.0;    // pixels of the bite through the blade
};

// Paints the leaf into an empty layer of the image's size and measures its filled pixels.
PlacedLeaf paintLeaf(QImage& layer, const LeafShape& leaf, const QTransform& place,
                     const LeafLook& look, const ValueNoise& noise, const QString& description)
{
    // The same path is painted and measured, so the table matches the picture.
    const QPainterPath whole = leaf.whole();
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(place);

    // The gradient is laid in leaf coordinates, since the painter transform is already set: it
    // runs from just behind the base, near-base colour, to the tip, slightly darker.
    QLinearGradient along(QPointF(-0.1 * leaf.length, 0), QPointF(leaf.length, 0));
    along.setColorAt(0.0, look.nearBase);
    along.setColorAt(0.45, look.base);
    along.setColorAt(1.0, look.base.darker(104));
    p.fillPath(whole, along);

    // Everything else only tints the leaf, it never changes what is covered.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // With SourceAtop, this and all later fills change only the colour of pixels already covered
    // and keep their alpha. The margin rim stroked below is therefore clipped to the leaf.
    QLinearGradient across(QPointF(0, -leaf.halfWidth), QPointF(0, leaf.halfWidth));
    // The -y half darkens towards the midrib and the +y half is lightened just past it, fading out
    // by the +y margin. fold scales these alphas; for example, fold 0.6 gives 6, 15 and 9.
    across.setColorAt(0.0, QColor(0, 0, 0, int(10 * look.fold)));
    across.setColorAt(0.49, QColor(0, 0, 0, int(26 * look.fold)));
    across.setColorAt(0.51, QColor(255, 255, 255, int(16 * look.fold)));
    across.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(whole, across);

    for (const VeinLine& v : leaf.veins) {
        // Each vein is painted twice: a soft band 2.4 times as wide, then its core. Example:
        // strength 0.75 and veinAlpha 1 give alphas 41 and 127.
        const int soft = int(55 * v.strength * look.veinAlpha);
        const int core = int(170 * v.strength * look.veinAlpha);
        p.fillPath(taperedLine(v.points, v.startWidth * 2.4, v.endWidth * 2.4),
                   withAlpha(look.vein, std::min(255, soft)));
        p.fillPath(taperedLine(v.points, v.startWidth, v.endWidth),
                   withAlpha(look.vein, std::min(255, core)));
    }
    // A slightly darker rim along the margin.
    p.strokePath(whole, QPen(withAlpha(look.base.darker(140), 70), 3.0));
    // Painting ends here because the loop below edits the scan lines directly.
    p.end();

    PlacedLeaf placed;
    placed.description = description;
    // Box of the whole leaf after placement, in image pixels.
    placed.bounds = place.map(whole).boundingRect();

    // Mottling of the blade tissue.
    const QRect box = placed.bounds.toAlignedRect().adjusted(-2, -2, 2, 2) & layer.rect();
    // Mottling covers the leaf's box plus 2 px, limited to the layer. Transparent pixels are
    // skipped.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            if (a == 0) {
                continue;
            }
            // A broad pattern at a scale of 45 px plus a fine grain at 2.5 px. The fine grain is
            // read at an offset of 300 cells, so it does not repeat the broad pattern's values.
            const double f = 1.0 + look.texture * noise.fractal(x / 45.0, y / 45.0, 3) +
                             0.35 * look.texture * noise.at(x / 2.5 + 300.0, y / 2.5);
            const auto channel = [&](int c) {
                // In a premultiplied image, colour channels must not exceed alpha, so they are
                // clamped to it. Alpha is untouched, so coverage is unchanged.
                return std::clamp(static_cast<int>(std::lround(c * f)), 0, a);
            };
            line[x] = qRgba(channel(qRed(px)), channel(qGreen(px)), channel(qBlue(px)), a);
        }
    }

    const QSize size = layer.size();
    // Areas are measured from the path, not from the painted layer.
    placed.filled = filledPixels(whole, place, size);
    QPainterPath bladeOnly = leaf.blade();
    if (!leaf.hole.isEmpty()) {
        bladeOnly = bladeOnly.subtracted(leaf.holePath());
        placed.hole = filledPixels(leaf.holePath(), place, size);
    }
    // Stalk area is the whole minus the blade. The stalk overlaps the blade near the base, so only
    // the part outside the blade counts. bladeOnly also leaves out the hole, as whole does.
    // Example: 20000 − 19500 = 500 px of stalk.
    placed.petiole = placed.filled - filledPixels(bladeOnly, place, size);
    return placed;
}

// A soft shadow of the layer's content, offset, darkening the picture underneath.
void castShadow(QImage& canvas, const QImage& layer, QPoint offset, int radius, double strength)
{
    // The layer must be the canvas's size, because its scan lines are read with the canvas's width
    // and height.
    const int w = canvas.width();
    const int h = canvas.height();
    // Shadow strength per pixel, 0 to 1: the layer's alpha moved by offset. Pixels moved off the
    // picture are dropped.
    std::vector<float> a(std::size_t(w) * h, 0.0f);
    for (int y = 0; y < h; ++y) {
        const int sy = y - offset.y();
        if (sy < 0 || sy >= h) {
            continue;
        }
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(sy));
        for (int x = 0; x < w; ++x) {
            const int sx = x - offset.x();
            if (sx >= 0 && sx < w) {
                a[std::size_t(y) * w + x] = qAlpha(line[sx]) / 255.0f;
            }
        }
    }
    std::vector<float> tmp(a.size());
    // Three passes of a box blur 2r + 1 wide, first across and then down, approximate a Gaussian.
    // Each pass divides by the full window even at the borders, where outside counts as zero, so
    // shadows fade towards the picture's edges.
    const float norm = 1.0f / float(2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            const float* row = &a[std::size_t(y) * w];
            float* outRow = &tmp[std::size_t(y) * w];
            float sum = 0.0f;
            // The running sum starts with the window for x = 0, which covers pixels 0 .. radius.
            for (int x = 0; x <= radius && x < w; ++x) {
                sum += row[x];
            }
            for (int x = 0; x < w; ++x) {
                outRow[x] = sum * norm;
                // Moving one pixel along adds the pixel entering at x + r + 1 and removes the one
                // leaving at x - r.
                if (x + radius + 1 < w) {
                    sum += row[x + radius + 1];
                }
                if (x - radius >= 0) {
                    sum -= row[x - radius];
                }
            }
        }
        // The same running sum, down each column of the horizontal result.
        for (int x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int y = 0; y <= radius && y < h; ++y) {
                sum += tmp[std::size_t(y) * w + x];
            }
            for (int y = 0; y < h; ++y) {
                a[std::size_t(y) * w + x] = sum * norm;
                if (y + radius + 1 < h) {
                    sum += tmp[std::size_t(y + radius + 1) * w + x];
                }
                if (y - radius >= 0) {
                    sum -= tmp[std::size_t(y - radius) * w + x];
                }
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float shade = a[std::size_t(y) * w + x];
            // Pixels with practically no shadow are left exactly as they were.
            if (shade < 1e-4f) {
                continue;
            }
            // Darkens by up to `strength`. Example: 0.12 at full shade turns 247 into 217.
            const double f = 1.0 - strength * shade;
            const QRgb px = line[x];
            const auto channel = [f](int c) { return static_cast<int>(std::lround(c * f)); };
            line[x] = qRgb(channel(qRed(px)), channel(qGreen(px)), channel(qBlue(px)));
        }
    }
}

void addSensorNoise(QImage& image, Random& random, double sigma)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A shared brightness offset per pixel, plus a smaller one per channel at 0.35 of
            // sigma. Results are clamped to 0 .. 255. Each pixel uses four normal values, eight
            // draws.
            const double common = sigma * random.normal();
            const QRgb px = line[x];
            const auto channel = [&](int c) {
                const double v = c + common + 0.35 * sigma * random.normal();
                return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
            };
            // Writes opaque pixels. Callers pass RGB32 canvases.
            line[x] = qRgb(channel(qRed(px)), channel(qGreen(px)), channel(qBlue(px)));
        }
    }
}

// An even scanner bed, slightly brighter in the middle.
void paintScannerBed(QImage& canvas, QColor middle, QColor edge)
{
    QPainter p(&canvas);
    // The gradient is centred a little above the middle, at 45 % of the height, and reaches the
    // edge colour 0.75 of the width away.
    QRadialGradient g(QPointF(canvas.width() * 0.5, canvas.height() * 0.45), canvas.width() * 0.75);
    g.setColorAt(0.0, middle);
    g.setColorAt(1.0, edge);
    p.fillRect(canvas.rect(), g);
}

struct Ruler
{
    // The ruler's outline in image pixels.
    QRectF body;
    double zeroX = 0.0; // x of the 0 cm mark, in pixels
    int centimetres = 0;
};

// A white plastic ruler with its measuring edge on top, marks every millimetre.
Ruler paintRuler(QImage& canvas, QPointF topLeft, int centimetres)
{
    Ruler ruler;
    ruler.centimetres = centimetres;
    // One centimetre longer than the scale, leaving half a centimetre beyond 0 and beyond the last
    // mark; 1.6 cm high. Example: 21 cm at x 50 gives width 1299 px.
    ruler.body = QRectF(topLeft, QSizeF((centimetres + 1.0) * pxPerCm, 1.6 * pxPerCm));
    // With the ruler at x 50, the 0 mark is at about 79.5 px and the 20 cm mark at about 1260.6
    // px.
    ruler.zeroX = ruler.body.left() + 0.5 * pxPerCm;

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Four faint rounded rectangles, each moved further down and right, pile up into a soft shadow
    // that is darkest next to the ruler.
    for (int i = 4; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 7));
        p.drawRoundedRect(ruler.body.translated(0.6 * i, 1.2 * i), 6, 6);
    }
    QLinearGradient g(ruler.body.topLeft(), ruler.body.bottomLeft());
    g.setColorAt(0.0, QColor(254, 254, 250));
    g.setColorAt(1.0, QColor(241, 240, 232));
    p.setBrush(g);
    p.setPen(QPen(QColor(150, 150, 144), 1.6));
    p.drawRoundedRect(ruler.body, 6, 6);

    const QColor ink(24, 24, 28);
    const double top = ruler.body.top() + 1.0;
    // One mark per millimetre, both ends included: 211 marks for 21 cm. Marks hang down from the
    // top edge.
    for (int mm = 0; mm <= centimetres * 10; ++mm) {
        const double x = ruler.zeroX + mm * pxPerCm / 10.0;
        const bool cm = mm % 10 == 0;
        const bool half = mm % 5 == 0;
        // Marks are 0.5 cm long at each centimetre, 0.36 at each half and 0.22 at each millimetre.
        const double length = (cm ? 0.5 : half ? 0.36 : 0.22) * pxPerCm;
        p.setPen(QPen(ink, cm ? 2.0 : 1.4, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x, top), QPointF(x, top + length));
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    // Text size is in pixels, derived from the scale: 0.34 cm is about 20 px.
    font.setPixelSize(int(std::lround(0.34 * pxPerCm)));
    p.setFont(font);
    p.setPen(ink);
    for (int cm = 0; cm <= centimetres; ++cm) {
        const double x = ruler.zeroX + cm * pxPerCm;
        // Each number is centred in a 60 px box under its centimetre mark.
        const QRectF box(x - 30, top + 0.56 * pxPerCm, 60, 0.45 * pxPerCm);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, QString::number(cm));
    }
    font.setPixelSize(int(std::lround(0.26 * pxPerCm)));
    p.setFont(font);
    p.drawText(QRectF(ruler.zeroX + 0.15 * pxPerCm, top + 1.05 * pxPerCm, 80, 0.4 * pxPerCm),
               Qt::AlignLeft | Qt::AlignTop, QStringLiteral("cm"));
    return ruler;
}

QTransform placeAt(QPointF base, double angleDegrees)
{
    // Translate, then rotate: the leaf's base, its origin, lands at `base`, and its tip, along +x,
    // turns by the angle in degrees, clockwise on screen. Example: -90 points the tip straight up.
    QTransform t;
    t.translate(base.x(), base.y());
    t.rotate(angleDegrees);
    return t;
}

void compose(QImage& canvas, const QImage& layer)
{
    // Draws the leaf layer over the canvas, blending by its alpha.
    QPainter p(&canvas);
    p.drawImage(0, 0, layer);
}

QImage emptyLayer(QSize size)
{
    // Transparent and premultiplied, the format paintLeaf's direct pixel edits and castShadow's
    // alpha reads expect.
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

// ---------------------------------------------------------------------------------------------
// The example images and what is true about them

struct Sample
{
    // The file name, title and description go into the README; the file is written under samples/.
    QString file;
    QString title;
    QString about;
    QSize size;
    // Used for the ruler positions printed in the README.
    Ruler ruler;
    std::vector<PlacedLeaf> leaves;
};

double cm2(double pixels)
{
    // Example: 34875 px gives about 10.000 cm².
    return pixels / (pxPerCm * pxPerCm);
}

Sample drawLeavesOnWhite(const QDir& out, bool& ok)
{
    Sample sample;
    sample.file = QStringLiteral("leaves-white.jpg");
    sample.title = QStringLiteral("Three leaves on a white scanner bed");
    sample.about = QStringLiteral(
        "Three leaves of different shapes and greens on a white, slightly noisy background, "
        "with a ruler along the bottom. The ovate leaf on the left has a small insect bite "
        "through it.");
    sample.size = QSize(1400, 1000);
    // The generator feeds the noise lattice first, then the three shapes in order, then the sensor
    // noise, so this order fixes every pixel of the picture.
    Random random(20240611);
    ValueNoise noise(random, 512);
    QImage canvas(sample.size, QImage::Format_RGB32);
    paintScannerBed(canvas, QColor(247, 247, 245), QColor(237, 237, 234));
    // Every sample puts a 21 cm ruler at this same point, which samplesReadme relies on when it
    // reads the ruler from the first sample.
    sample.ruler = paintRuler(canvas, QPointF(50, 885), 21);

    BladeParams ovate;
    // 9.6 cm is about 567 px.
    ovate.length = 9.6 * pxPerCm;
    ovate.halfWidth = 3.0 * pxPerCm;
    ovate.widestAt = 0.41;
    ovate.tipPower = 0.88;
    ovate.bend = 0.02;
    ovate.teeth = 46;
    ovate.toothDepth = 0.018;
    ovate.wobble = 0.02;
    ovate.secondaryVeins = 7;
    ovate.midribWidth = 6.0;
    ovate.petioleLength = 1.6 * pxPerCm;
    ovate.petioleWidth = 6.0;
    // A bite radius of 0.3 cm is about 17.7 px.
    ovate.holeRadius = 0.3 * pxPerCm;
    // Braces fill base, near-base, vein colour and texture; fold and veinAlpha keep their value of
    // 1.
    LeafLook ovateLook{QColor(92, 150, 62), QColor(112, 162, 70), QColor(176, 208, 126), 0.09};

    BladeParams lanceolate;
    lanceolate.length = 12.4 * pxPerCm;
    lanceolate.halfWidth = 1.25 * pxPerCm;
    lanceolate.widestAt = 0.32;
    lanceolate.tipPower = 1.25;
    lanceolate.bend = -0.035;
    lanceolate.wobble = 0.03;
    lanceolate.secondaryVeins = 11;
    lanceolate.midribWidth = 5.0;
    lanceolate.petioleLength = 0.9 * pxPerCm;
    lanceolate.petioleWidth = 5.0;
    LeafLook lanceLook{QColor(40, 98, 58), QColor(62, 116, 62), QColor(118, 160, 104), 0.08};

    LobedParams lobed;
    lobed.length = 11.0 * pxPerCm;
    lobed.halfWidth = 3.4 * pxPerCm;
    lobed.lobesPerSide = 4;
    lobed.midribWidth = 6.5;
    lobed.petioleLength = 1.0 * pxPerCm;
    lobed.petioleWidth = 6.5;
    LeafLook lobedLook{QColor(108, 134, 44), QColor(132, 146, 52), QColor(178, 188, 108), 0.1};

    struct Item
    {
        LeafShape shape;
        QTransform place;
        LeafLook look;
        QString description;
    };
    std::vector<Item> items;
    // The shapes are made in the order pushed, each consuming draws from the same generator.
    items.push_back({makeBlade(ovate, random), placeAt(QPointF(300, 790), -78.0), ovateLook,
                     QStringLiteral("ovate, left (with a bite)")});
    items.push_back({makeBlade(lanceolate, random), placeAt(QPointF(715, 815), -97.0), lanceLook,
                     QStringLiteral("lanceolate, middle")});
    items.push_back({makeLobedLeaf(lobed, random), placeAt(QPointF(1090, 805), -82.0), lobedLook,
                     QStringLiteral("lobed, right")});
    for (const Item& item : items) {
        // Each leaf gets its own empty layer, so its area measurement covers it alone.
        QImage layer = emptyLayer(sample.size);
        sample.leaves.push_back(
            paintLeaf(layer, item.shape, item.place, item.look, noise, item.description));
        // The shadow is cast before the leaf is drawn over it. Later leaves' shadows fall on
        // earlier ones, but never on the leaf casting them.
        castShadow(canvas, layer, QPoint(2, 3), 3, 0.12);
        compose(canvas, layer);
    }
    // Noise is added after all measuring, so the stated areas are free of it.
    addSensorNoise(canvas, random, 1.6);
    // ok stays false once any write has failed.
    ok = saveImage(canvas, out.filePath(QStringLiteral("samples/") + sample.file), 90) && ok;
    return sample;
}

Sample drawPaleLeafWithShadow(const QDir& out, bool& ok)
{
    Sample sample;
    sample.file = QStringLiteral("pale-leaf-shadow.jpg");
    sample.title = QStringLiteral("A pale leaf with a soft shadow");
    sample.about = QStringLiteral(
        "One pale yellow-green leaf on a light grey background. It lay a little above the "
        "glass, so it casts a soft grey shadow to the lower right that is nearly as dark as "
        "the leaf: the threshold decides whether the shadow is counted as leaf.");
    sample.size = QSize(1400, 1000);
    Random random(7031);
    ValueNoise noise(random, 512);
    QImage canvas(sample.size, QImage::Format_RGB32);
    paintScannerBed(canvas, QColor(228, 228, 224), QColor(216, 216, 212));
    sample.ruler = paintRuler(canvas, QPointF(50, 885), 21);

    HeartParams heart;
    heart.length = 9.2 * pxPerCm;
    heart.widthRatio = 0.66;
    heart.toothSpacing = 0.45 * pxPerCm;
    heart.toothDepth = 4.5;
    heart.petioleLength = 2.4 * pxPerCm;
    heart.petioleWidth = 6.0;
    heart.midribWidth = 6.0;
    const LeafShape leaf = makeHeartLeaf(heart, random);
    LeafLook look{QColor(168, 188, 94), QColor(174, 192, 100), QColor(186, 202, 118), 0.04};
    // Fainter veins and a weaker light and dark split keep the pale leaf's contrast low.
    look.veinAlpha = 0.75;
    look.fold = 0.6;
    QImage layer = emptyLayer(sample.size);
    sample.leaves.push_back(paintLeaf(layer, leaf, placeAt(QPointF(640, 700), -78.0), look, noise,
                                      QStringLiteral("heart-shaped, pale")));
    // A long offset and a 14 px blur give the wide, soft shadow described in the README.
    castShadow(canvas, layer, QPoint(16, 20), 14, 0.17);
    compose(canvas, layer);
    addSensorNoise(canvas, random, 1.6);
    ok = saveImage(canvas, out.filePath(QStringLiteral("samples/") + sample.file), 90) && ok;
    return sample;
}

Sample drawSmallLeaves(const QDir& out, bool& ok)
{
    Sample sample;
    sample.file = QStringLiteral("small-leaves.png");
    sample.title = QStringLiteral("Many small leaves");
    sample.about = QStringLiteral(
        "Twenty-four small leaves in four rows on a clean white background, with a ruler. "
        "Lossless PNG, no noise: a tidy scan for counting many objects at once. The leaves "
        "are numbered row by row from the top left.");
    sample.size = QSize(1400, 1000);
    Random random(4242);
    ValueNoise noise(random, 512);
    QImage canvas(sample.size, QImage::Format_RGB32);
    canvas.fill(QColor(250, 250, 250));
    sample.ruler = paintRuler(canvas, QPointF(50, 885), 21);

    // Six columns and four rows give 24 leaves, numbered row by row from the top left.
    const int columns = 6;
    const int rows = 4;
    const QRectF area(40, 30, 1320, 820);
    // Cells are 220 × 205 px.
    const double cellW = area.width() / columns;
    const double cellH = area.height() / rows;
    const QColor greens[] = {QColor(70, 130, 60),  QColor(96, 146, 56), QColor(52, 110, 64),
                             QColor(118, 150, 60), QColor(60, 120, 48), QColor(84, 136, 74)};
    int number = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            ++number;
            BladeParams b;
            // Lengths run from 1.3 to 2.5 cm, about 77 to 148 px.
            b.length = random.uniform(1.3, 2.5) * pxPerCm;
            b.halfWidth = b.length * random.uniform(0.2, 0.36);
            b.widestAt = random.uniform(0.4, 0.62);
            b.tipPower = random.uniform(0.6, 1.0);
            b.bend = random.uniform(-0.04, 0.04);
            b.wobble = 0.025;
            b.secondaryVeins = 4;
            b.midribWidth = 2.2;
            // The tooth decision uses one draw for every leaf, toothed or not, so the draw count
            // per leaf stays the same.
            if (random.uniform() < 0.4) {
                b.teeth = 14;
                b.toothDepth = 0.04;
            }
            b.petioleLength = random.uniform(0.15, 0.4) * pxPerCm;
            b.petioleWidth = 2.2;
            const LeafShape leaf = makeBlade(b, random);
            // Picks one of the six greens; uniform stays below 1, so the index stays below 6.
            const QColor green = greens[int(random.uniform() * 6) % 6];
            LeafLook look{green, green.lighter(110), green.lighter(150), 0.06};
            look.veinAlpha = 0.7;

            const double angle = random.uniform(0.0, 360.0);
            // Box of the leaf turned about its base, before it is moved.
            const QRectF turned = placeAt(QPointF(0, 0), angle).map(leaf.whole()).boundingRect();
            const QPointF cellCentre(area.left() + (column + 0.5) * cellW,
                                     area.top() + (row + 0.5) * cellH);
            // Room left in the cell after 8 px on each side, halved, is the range for random
            // placement. A leaf wider than that gets no slack and sits in the cell's middle.
            const double slackX = std::max(0.0, (cellW - 16 - turned.width()) / 2);
            const double slackY = std::max(0.0, (cellH - 16 - turned.height()) / 2);
            const QPointF centre = cellCentre + QPointF(random.uniform(-slackX, slackX),
                                                        random.uniform(-slackY, slackY));
            // Moves the base so the middle of the turned box lands on the chosen centre.
            const QPointF base = centre - turned.center();
            QImage layer = emptyLayer(sample.size);
            sample.leaves.push_back(paintLeaf(layer, leaf, placeAt(base, angle), look, noise,
                                              QStringLiteral("%1").arg(number)));
            castShadow(canvas, layer, QPoint(1, 2), 2, 0.1);
            compose(canvas, layer);
        }
    }
    // This PNG has no sensor noise.
    ok = saveImage(canvas, out.filePath(QStringLiteral("samples/") + sample.file), 0) && ok;
    return sample;
}

// Slides `moving` (placed by `place` at `from`) in steps of 2 pixels along `step` until
// it overlaps `fixed` (in the picture) along a stretch of margin `stretch` pixels long:
// the length of the box of the two paths' common part. Gives the place it stops at.
QTransform slideUntilTouching(const QPainterPath& fixed, const QPainterPath& moving, QPointF from,
                              double angle, QPointF step, double stretch)
{
    QPointF base = from;
    // Moves 2 px per step for at most 1000 steps, up to 2000 px. If the overlap is never large
    // enough, it gives the place after the last step.
    for (int i = 0; i < 1000; ++i) {
        const QPainterPath common = fixed.intersected(placeAt(base, angle).map(moving));
        const QRectF box = common.boundingRect();
        // The overlap's size is the diagonal of the common part's box, so a long thin overlap
        // counts as much as a compact one of the same diagonal.
        if (!common.isEmpty() && std::hypot(box.width(), box.height()) >= stretch) {
            break;
        }
        base += step * 2;
    }
    return placeAt(base, angle);
}

Sample drawTouchingLeaves(const QDir& out, bool& ok)
{
    Sample sample;
    sample.file = QStringLiteral("touching-leaves.png");
    sample.title = QStringLiteral("Touching leaves");
    sample.about = QStringLiteral(
        "Five leaves on a white scanner bed, with a ruler: a pair on the left and a row of "
        "three on the right, each leaf lying over the one before it along a short stretch of "
        "margin (about a third of its breadth). Lossless PNG with a little noise. A leaf's "
        "true area is the part of it that shows: what the leaves after it cover is left out "
        "(\"Split touching leaves\" should find each leaf within about 3 % of it).");
    sample.size = QSize(1400, 1000);
    Random random(2727);
    ValueNoise noise(random, 512);
    QImage canvas(sample.size, QImage::Format_RGB32);
    paintScannerBed(canvas, QColor(247, 247, 245), QColor(238, 238, 235));
    sample.ruler = paintRuler(canvas, QPointF(50, 885), 21);

    struct Item
    {
        LeafShape shape;
        QTransform place;
        LeafLook look;
        QString description;
    };
    // Captures the generator by reference: each call takes one draw for the bend and then
    // makeBlade's draws, so the order of calls below fixes the shapes.
    const auto blade = [&random](double lengthCm, double halfWidthCm, double widestAt) {
        BladeParams b;
        b.length = lengthCm * pxPerCm;
        b.halfWidth = halfWidthCm * pxPerCm;
        b.widestAt = widestAt;
        b.tipPower = 0.9;
        b.bend = random.uniform(-0.03, 0.03);
        b.wobble = 0.02;
        b.secondaryVeins = 6;
        b.midribWidth = 4.0;
        b.petioleLength = 0.8 * pxPerCm;
        b.petioleWidth = 4.5;
        return makeBlade(b, random);
    };
    const LeafLook green{QColor(70, 132, 58), QColor(90, 146, 64), QColor(150, 190, 118), 0.07};
    const LeafLook dark{QColor(46, 104, 56), QColor(64, 118, 60), QColor(120, 164, 106), 0.07};
    const LeafLook yellow{QColor(104, 126, 42), QColor(116, 134, 48), QColor(170, 180, 110), 0.08};

    std::vector<Item> items;
    // The pair: the second slides in from the right onto the first.
    items.push_back({blade(7.0, 2.0, 0.42), placeAt(QPointF(230, 660), -78.0), green,
                     QStringLiteral("pair, left")});
    {
        LeafShape shape = blade(6.4, 1.9, 0.45);
        const QPainterPath fixed = items.back().place.map(items.back().shape.whole());
        // The second leaf of the pair starts at x 760 and slides left until the overlap's diagonal
        // reaches 0.7 × 1.9 cm, about 78.5 px.
        const QTransform place = slideUntilTouching(fixed, shape.whole(), QPointF(760, 650), -102.0,
                                                    QPointF(-1, 0), 0.7 * 1.9 * pxPerCm);
        items.push_back({shape, place, dark, QStringLiteral("pair, right (over the left)")});
    }
    // The row of three: each slides in from the right onto the one before.
    items.push_back({blade(6.0, 1.7, 0.4), placeAt(QPointF(760, 650), -84.0), yellow,
                     QStringLiteral("row, left")});
    // The names follow the two leaves slid in by this loop, in order.
    const char* names[] = {"row, middle (over the left)", "row, right (over the middle)"};
    for (int k = 0; k < 2; ++k) {
        // Lengths are 5.6 and 6.2 cm. Each slides left from x 1500, the second starting 30 px
        // higher, until the overlap's diagonal reaches 0.65 × 1.6 cm, about 61 px.
        LeafShape shape = blade(5.6 + 0.6 * k, 1.6, 0.45);
        const QPainterPath fixed = items.back().place.map(items.back().shape.whole());
        const double angle = k == 0 ? -96.0 : -80.0;
        const QTransform place =
            slideUntilTouching(fixed, shape.whole(), QPointF(1500, 640 - 30 * k), angle,
                               QPointF(-1, 0), 0.65 * 1.6 * pxPerCm);
        // Alternate colours keep neighbouring leaves apart in the picture.
        items.push_back({shape, place, k == 0 ? green : dark, QString::fromLatin1(names[k])});
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        QImage layer = emptyLayer(sample.size);
        PlacedLeaf placed =
            paintLeaf(layer, item.shape, item.place, item.look, noise, item.description);
        // What shows of it: the leaves after it lie over it.
        QPainterPath over;
        // Leaves are painted in order, so everything after leaf i lies over it.
        for (size_t j = i + 1; j < items.size(); ++j) {
            over = over.united(items[j].place.map(items[j].shape.whole()));
        }
        const QPainterPath whole = item.place.map(item.shape.whole());
        const QPainterPath bladeOnly = item.place.map(item.shape.blade());
        // The paths are already in image coordinates, so the identity transform is used. This
        // replaces paintLeaf's own measurement with the part that shows.
        placed.filled = filledPixels(whole.subtracted(over), QTransform(), sample.size);
        // The visible stalk, measured the same way. The bounds from paintLeaf still cover the
        // whole leaf, hidden parts included.
        placed.petiole =
            placed.filled - filledPixels(bladeOnly.subtracted(over), QTransform(), sample.size);
        sample.leaves.push_back(placed);
        // Areas come from paths, not pixels, so shadows and noise do not change them.
        castShadow(canvas, layer, QPoint(2, 3), 3, 0.1);
        compose(canvas, layer);
    }
    addSensorNoise(canvas, random, 1.2);
    ok = saveImage(canvas, out.filePath(QStringLiteral("samples/") + sample.file), 0) && ok;
    return sample;
}

QString samplesReadme(const std::vector<Sample>& samples)
{
    QString md;
    // The ruler positions come from the first sample. Every sample places the same ruler at (50,
    // 885), so these two positions hold for all of them.
    md +=
        QStringLiteral(
            "# Example images\n\n"
            "Pictures for trying Verimetra and for checking its measurements. They are drawn by "
            "our own program in `tools/drawart` (fixed random seeds), so the true area of every "
            "leaf is known exactly.\n\n"
            "All of them are \"scanned\" at **150 dpi: 59.055 pixels per centimetre** "
            "(1 mm = 5.906 px, 1 cm² = 3487.5 px²); the files carry 150 dpi as their resolution. "
            "The ruler along the bottom has its 0 cm mark at x = %1 px and its 20 cm mark at "
            "x = %2 px (1181.1 px apart), marks every millimetre on its upper edge.\n\n"
            "The true area of a leaf is the number of pixels the drawing filled for it, counted "
            "before any shadow or noise was added (edge pixels by how much of them is covered), "
            "divided by 59.055² px²/cm². It includes the leaf's stalk; the stalk's share is given "
            "too. A careful measurement of a large leaf should come within about 1 % of it; the "
            "JPEG files blur the edges a little, and the smaller a leaf, the more its edge "
            "pixels matter.\n")
            .arg(samples.front().ruler.zeroX, 0, 'f', 1)
            .arg(samples.front().ruler.zeroX + 20.0 * pxPerCm, 0, 'f', 1);
    // One section per sample, in the order main collected them.
    for (const Sample& s : samples) {
        md += QStringLiteral("\n## %1: %2\n\n%3\n\n").arg(s.file, s.title, s.about);
        md += QStringLiteral("Size %1 × %2 px (%3 × %4 cm), 59.055 px/cm.\n\n")
                  .arg(s.size.width())
                  .arg(s.size.height())
                  .arg(s.size.width() / pxPerCm, 0, 'f', 2)
                  .arg(s.size.height() / pxPerCm, 0, 'f', 2);
        md += QStringLiteral("| Leaf | Middle of its box (x, y px) | True area (cm²) | "
                             "Filled px | Of which stalk (cm²) |\n"
                             "|---|---|---:|---:|---:|\n");
        // The totals row appears only when a picture has more than one leaf.
        double total = 0.0;
        for (const PlacedLeaf& leaf : s.leaves) {
            total += leaf.filled;
            md += QStringLiteral("| %1 | %2, %3 | %4 | %5 | %6 |\n")
                      .arg(leaf.description)
                      .arg(leaf.bounds.center().x(), 0, 'f', 0)
                      .arg(leaf.bounds.center().y(), 0, 'f', 0)
                      .arg(cm2(leaf.filled), 0, 'f', 3)
                      .arg(leaf.filled, 0, 'f', 0)
                      .arg(cm2(leaf.petiole), 0, 'f', 3);
        }
        if (s.leaves.size() > 1) {
            md += QStringLiteral("| **all %1 leaves** | | **%2** | %3 | |\n")
                      .arg(s.leaves.size())
                      .arg(cm2(total), 0, 'f', 3)
                      .arg(total, 0, 'f', 0);
        }
        // A bite sentence for each leaf with a hole. The leaf is named by its description up to
        // the first comma, for example "ovate", and its area with the hole filled is filled plus
        // hole.
        for (const PlacedLeaf& leaf : s.leaves) {
            if (leaf.hole > 0) {
                md += QStringLiteral("\nThe bite through the %1 leaf is %2 cm² (%3 px); it is "
                                     "not part of the leaf's area. With holes filled the leaf "
                                     "measures %4 cm².\n")
                          .arg(leaf.description.section(QLatin1Char(','), 0, 0))
                          .arg(cm2(leaf.hole), 0, 'f', 3)
                          .arg(leaf.hole, 0, 'f', 0)
                          .arg(cm2(leaf.filled + leaf.hole), 0, 'f', 3);
            }
        }
    }
    md += QStringLiteral(
        "\n## Drawing them again\n\n"
        "```sh\n"
        "cmake -S tools/drawart -B /tmp/drawart -DCMAKE_BUILD_TYPE=Release\n"
        "cmake --build /tmp/drawart\n"
        "QT_QPA_PLATFORM=offscreen /tmp/drawart/drawart .\n"
        "```\n\n"
        "run in the top folder of the source tree. This also draws the program's icon and "
        "workspace background in app/resources.\n");
    return md;
}

// ---------------------------------------------------------------------------------------------
// The workspace background: a few quiet leaves over faint graph paper.

void paintQuietLeaf(QPainter& p, const LeafShape& leaf, const QTransform& place, QColor fill,
                    QColor vein)
{
    // save and restore undo the transform. setTransform replaces the transform, and the clip path
    // set earlier by the caller stays in place.
    p.save();
    p.setTransform(place);
    const QPainterPath whole = leaf.whole();
    // A light and dark split across the midrib, lightening towards the +y margin. There is no
    // mottling and no composition mode, so these leaves are simpler than paintLeaf's.
    QLinearGradient across(QPointF(0, -leaf.halfWidth), QPointF(0, leaf.halfWidth));
    across.setColorAt(0.0, fill.darker(106));
    across.setColorAt(0.49, fill.darker(112));
    across.setColorAt(0.51, fill.lighter(104));
    across.setColorAt(1.0, fill.lighter(110));
    p.fillPath(whole, across);
    for (const VeinLine& v : leaf.veins) {
        // Vein alphas follow the vein colour's own alpha. Example: 150 × 0.3 × 1 gives 45 for the
        // band and 150 × 0.8 gives 120 for the core.
        p.fillPath(taperedLine(v.points, v.startWidth * 2.2, v.endWidth * 2.2),
                   withAlpha(vein, int(vein.alpha() * 0.3 * v.strength)));
        p.fillPath(taperedLine(v.points, v.startWidth, v.endWidth),
                   withAlpha(vein, int(vein.alpha() * 0.8 * v.strength)));
    }
    // The margin line uses half the fill colour's alpha.
    p.strokePath(whole, QPen(withAlpha(fill.darker(125), fill.alpha() / 2), 1.2));
    p.restore();
}

bool writeBackground(const QDir& out)
{
    // A transparent 640 × 440 image. The card is inset 8 px at the sides and top and 10 px at the
    // bottom, leaving room for its shadow.
    const QSize size(640, 440);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow around the card, then the card itself.
    const QRectF card(8.0, 6.0, size.width() - 16.0, size.height() - 16.0);
    p.setPen(Qt::NoPen);
    // Eight faint rounded rectangles grow more downwards than upwards, so the shadow is heavier
    // below the card.
    for (int i = 8; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 5));
        p.drawRoundedRect(card.adjusted(-i * 0.8, -i * 0.5, i * 0.8, i * 1.0), 24 + i, 24 + i);
    }
    QPainterPath frame;
    frame.addRoundedRect(card, 24, 24);
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0.0, QColor(230, 234, 226));
    ground.setColorAt(1.0, QColor(204, 213, 200));
    p.fillPath(frame, ground);
    // Everything after this is clipped to the card, so leaves placed partly outside show only
    // their inner part.
    p.setClipPath(frame);

    // Faint graph paper.
    for (int i = 0; i * 22 < size.width(); ++i) {
        // Lines every 22 px at half-pixel positions, so each 1 px line falls on one pixel column.
        const double x = 10.5 + i * 22;
        // Every fifth line is twice as strong, at alpha 26 instead of 13.
        p.setPen(QPen(QColor(70, 100, 70, i % 5 == 0 ? 26 : 13), 1.0));
        p.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    }
    for (int i = 0; i * 22 < size.height(); ++i) {
        const double y = 10.5 + i * 22;
        p.setPen(QPen(QColor(70, 100, 70, i % 5 == 0 ? 26 : 13), 1.0));
        p.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }

    // A little light in the middle, where the image windows go.
    QRadialGradient light(card.center(), card.width() * 0.45);
    // Brightens the middle of the card and fades out at 45 % of its width.
    light.setColorAt(0.0, QColor(255, 255, 255, 46));
    light.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(card, light);

    // A quiet ruler edge along the bottom.
    for (int i = 0; i <= 50; ++i) {
        // 51 ticks, 8 px apart, from x 120.5 to 520.5. They are 14, 10 or 6 px long, for every
        // tenth, fifth and other tick.
        const double x = 120.5 + i * 8.0;
        const double length = i % 10 == 0 ? 14 : i % 5 == 0 ? 10 : 6;
        p.setPen(QPen(QColor(60, 80, 60, 40), 1.0));
        p.drawLine(QPointF(x, card.bottom() - 14.0), QPointF(x, card.bottom() - 14.0 - length));
    }
    p.setPen(QPen(QColor(60, 80, 60, 40), 1.0));
    p.drawLine(QPointF(120.5, card.bottom() - 13.5), QPointF(520.5, card.bottom() - 13.5));

    // Its own seed, and the four leaves are made in the order below, so the background repeats
    // exactly.
    Random random(99);
    BladeParams big;
    big.length = 400;
    big.halfWidth = 118;
    big.widestAt = 0.42;
    big.tipPower = 0.92;
    big.bend = 0.03;
    // No wobble, and no stalks: petioleLength stays 0 in every leaf here.
    big.wobble = 0.0;
    big.secondaryVeins = 7;
    big.midribWidth = 4.0;
    BladeParams slim = big;
    slim.length = 330;
    slim.halfWidth = 52;
    slim.widestAt = 0.35;
    slim.tipPower = 1.2;
    slim.bend = -0.04;
    slim.secondaryVeins = 9;
    slim.midribWidth = 3.0;
    LobedParams lobed;
    lobed.length = 330;
    lobed.halfWidth = 105;
    lobed.lobesPerSide = 4;
    lobed.midribWidth = 3.5;
    BladeParams small = big;
    small.length = 190;
    small.halfWidth = 62;
    small.bend = 0.05;
    small.secondaryVeins = 5;
    small.midribWidth = 2.5;

    // A pale, half-transparent vein colour shared by all four leaves.
    const QColor vein(246, 250, 238, 150);
    // Bases are placed at or beyond the card's edges, so the leaves reach in from the sides and
    // corners.
    paintQuietLeaf(p, makeBlade(slim, random), placeAt(QPointF(60, 470), -62.0),
                   QColor(128, 160, 118, 120), vein);
    paintQuietLeaf(p, makeBlade(big, random), placeAt(QPointF(-40, 420), -33.0),
                   QColor(110, 146, 104, 130), vein);
    paintQuietLeaf(p, makeLobedLeaf(lobed, random), placeAt(QPointF(690, -30), 143.0),
                   QColor(142, 164, 110, 110), vein);
    paintQuietLeaf(p, makeBlade(small, random), placeAt(QPointF(665, 430), -152.0),
                   QColor(120, 152, 122, 105), vein);

    // Clipping is turned off so the white edge line is drawn on both sides of the card's border.
    p.setClipping(false);
    p.strokePath(frame, QPen(QColor(255, 255, 255, 90), 1.5));
    p.end();
    // Saved as a lossless PNG that keeps transparency around the card.
    return saveImage(image, out.filePath(QStringLiteral("app/resources/background.png")), 0);
}

} // namespace

// A photograph on brown soil under uneven light, leaves with soft shadows, green to
// yellow, one with brown lesions and one with a hole, a ruler, a paper label and a red
// reference square: for telling leaves by colour. Its section of samples/README.md.
QString drawPhotograph(const QDir& out, bool& ok)
{
    const QSize size(1500, 1125);
    // The picture is written as a PNG, and its rows are listed in the README after the other
    // samples.
    const madephoto::MadePhotograph made = madephoto::makePhotograph(
        size, madephoto::Backdrop::BrownSoil, madephoto::usualLeaves(), true, 7);
    ok =
        saveImage(made.picture, out.filePath(QStringLiteral("samples/leaves-photo-soil.png")), 0) &&
        ok;
    // One name per leaf row, taken by index, so there must be a name for every entry in
    // made.leaves.
    const char* names[] = {"green, with a hole", "yellow-green", "yellow",
                           "senescent, with brown lesions", "green, small, with brown lesions"};
    QString md =
        QStringLiteral(
            "\n## leaves-photo-soil.png: A photograph of leaves on soil\n\n"
            "Five leaves on brown soil, photographed from above under uneven light (full at the "
            "top left, 70 % at the bottom right), each with a soft shadow to the lower right: "
            "green, "
            "yellow-green, yellow and senescent leaves, one with a hole and two with brown lesions "
            "(part of the leaf). A ruler with black ticks, a paper label and a red reference "
            "square lie beside them. For telling leaves by colour (\"By colour\" in the window, "
            "`--colour auto` in the batch); by level the soil and the shadows are as dark as the "
            "leaves. Lossless PNG.\n\n"
            "Size %1 × %2 px (%3 × %4 cm), 59.055 px/cm. The true area is the leaf's drawn "
            "coverage (the sum of its anti-aliased mask), without its hole.\n\n"
            "| Leaf | Middle of its box (x, y px) | True area (cm²) | Filled px |\n"
            "|---|---|---:|---:|\n")
            .arg(size.width())
            .arg(size.height())
            .arg(size.width() / pxPerCm, 0, 'f', 2)
            .arg(size.height() / pxPerCm, 0, 'f', 2);
    // Areas are printed to one decimal in pixels and three in square centimetres, divided by
    // pxPerCm².
    for (qsizetype i = 0; i < made.leaves.size(); ++i) {
        const madephoto::Truth& t = made.leaves[i];
        md += QStringLiteral("| %1 | %2, %3 | %4 | %5 |\n")
                  .arg(QString::fromLatin1(names[i]))
                  .arg(t.bounds.center().x(), 0, 'f', 0)
                  .arg(t.bounds.center().y(), 0, 'f', 0)
                  .arg(cm2(t.area), 0, 'f', 3)
                  .arg(t.area, 0, 'f', 1);
    }
    return md;
}

int main(int argc, char** argv)
{
    // QPainter needs a GUI application for fonts and text. The usage line runs it on the offscreen
    // platform.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawart <top folder of the source tree>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Exit code 2 is for wrong arguments, 1 for a folder that cannot be made or any file that
    // cannot be written.
    if (!out.mkpath(QStringLiteral("app/resources")) || !out.mkpath(QStringLiteral("samples"))) {
        std::fprintf(stderr, "cannot create the output folders in %s\n", argv[1]);
        return 1;
    }
    // Each step below puts its call before `&& ok`, so every file is still attempted after an
    // earlier failure.
    bool ok = writeIcon(out);
    ok = writeBackground(out) && ok;
    std::vector<Sample> samples;
    // The order here is the README's order, and the first sample supplies the ruler positions.
    samples.push_back(drawLeavesOnWhite(out, ok));
    samples.push_back(drawPaleLeafWithShadow(out, ok));
    samples.push_back(drawSmallLeaves(out, ok));
    samples.push_back(drawTouchingLeaves(out, ok));
    const QString photograph = drawPhotograph(out, ok);
    // The README is written last, because it needs the measurements of all five pictures.
    ok = saveText(samplesReadme(samples) + photograph,
                  out.filePath(QStringLiteral("samples/README.md"))) &&
         ok;
    // Returns 0 only if every file was written.
    return ok ? 0 : 1;
}
