#include "analysis/AreaMeasurement.h"
#include "analysis/Conversion.h"
#include "analysis/LeafSplit.h"
#include "analysis/LeafUnits.h"
#include "analysis/Measurement.h"
#include "analysis/ThresholdSuggestion.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace verimetra;

namespace {

const QColor Paper(238, 240, 233);

// A leaf of a made scan: its outline and its colour, drawn in order, each over those
// before it.
struct MadeLeaf
{
    QPainterPath path;
    QColor colour;
};

// A made scan: the picture as the scanner gives it (anti-aliased edges), and a label
// picture drawn alongside without anti-aliasing, holding at each pixel the number
// (1, 2, ...) of the leaf seen there, 0 for the paper: the exact truth.
struct MadeScan
{
    QImage picture;
    QImage labels; // Format_Grayscale8
};

MadeScan drawScan(QSize size, const std::vector<MadeLeaf>& leaves,
                  const QList<QPainterPath>& holes = {})
{
    MadeScan scan{QImage(size, QImage::Format_RGB32), QImage(size, QImage::Format_Grayscale8)};
    scan.picture.fill(Paper);
    scan.labels.fill(0);
    QPainter picture(&scan.picture);
    picture.setRenderHint(QPainter::Antialiasing);
    picture.setPen(Qt::NoPen);
    QPainter labels(&scan.labels);
    labels.setPen(Qt::NoPen);
    for (size_t i = 0; i < leaves.size(); ++i) {
        picture.setBrush(leaves[i].colour);
        picture.drawPath(leaves[i].path);
        labels.setBrush(QColor(int(i) + 1, int(i) + 1, int(i) + 1));
        labels.drawPath(leaves[i].path);
    }
    for (const QPainterPath& hole : holes) {
        picture.setBrush(Paper);
        picture.drawPath(hole);
        labels.setBrush(QColor(0, 0, 0));
        labels.drawPath(hole);
    }
    return scan;
}

// The picture converted at the level `threshold` and counted, as the program does it.
QImage counted(const QImage& picture, int threshold = ThresholdStart)
{
    QImage work = picture.convertToFormat(QImage::Format_RGB32);
    const RegionBounds whole{0, 0, double(work.width() - 1), double(work.height() - 1)};
    convertToBlackAndWhite(work, whole, threshold);
    countAndMarkBlack(work, whole);
    return work;
}

PixelSpan whole(const QImage& picture)
{
    return PixelSpan{0, 0, picture.width() - 1, picture.height() - 1};
}

// The pixels and the centroid of each label's visible part.
struct Truth
{
    qint64 pixels = 0;
    QPointF centroid;
};

std::vector<Truth> truthOf(const QImage& labels, int count)
{
    std::vector<Truth> truth(static_cast<size_t>(count));
    std::vector<double> sumX(static_cast<size_t>(count));
    std::vector<double> sumY(static_cast<size_t>(count));
    for (int y = 0; y < labels.height(); ++y) {
        const uchar* row = labels.constScanLine(y);
        for (int x = 0; x < labels.width(); ++x) {
            if (row[x] > 0 && row[x] <= count) {
                const size_t k = row[x] - 1u;
                ++truth[k].pixels;
                sumX[k] += x + 0.5;
                sumY[k] += y + 0.5;
            }
        }
    }
    for (size_t k = 0; k < truth.size(); ++k) {
        if (truth[k].pixels > 0) {
            truth[k].centroid = QPointF(sumX[k], sumY[k]) / double(truth[k].pixels);
        }
    }
    return truth;
}

// --- Leaf shapes, centred on the origin along the x axis, then placed ---------------

QPainterPath placed(const QPainterPath& path, QPointF centre, double degrees)
{
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(degrees);
    return transform.map(path);
}

QPainterPath ellipseLeaf(double length, double breadth)
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), length / 2, breadth / 2);
    return path;
}

// An ovate blade, broadest towards the base, with a pointed tip.
QPainterPath ovateLeaf(double length, double breadth)
{
    const double l = length / 2;
    const double b = breadth / 2;
    QPainterPath path;
    path.moveTo(-l, 0);
    path.cubicTo(-l, -1.25 * b, 0.15 * l, -1.25 * b, l, 0);
    path.cubicTo(0.15 * l, 1.25 * b, -l, 1.25 * b, -l, 0);
    path.closeSubpath();
    return path;
}

// A blade whose half-width is `upper(t)` times half the breadth above its midrib
// and `lower(t)` below, at t from -1 (base) to 1 (tip).
template <typename Upper, typename Lower>
QPainterPath profiledLeaf(double length, double breadth, Upper upper, Lower lower)
{
    QPainterPath path;
    constexpr int steps = 400;
    for (int i = 0; i <= steps; ++i) {
        const double t = -1 + 2.0 * i / steps;
        const QPointF p(t * length / 2, -upper(t) * breadth / 2);
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    for (int i = steps; i >= 0; --i) {
        const double t = -1 + 2.0 * i / steps;
        path.lineTo(t * length / 2, lower(t) * breadth / 2);
    }
    path.closeSubpath();
    return path;
}

template <typename Profile>
QPainterPath profiledLeaf(double length, double breadth, Profile profile)
{
    return profiledLeaf(length, breadth, profile, profile);
}

// A fiddle-shaped leaf: its width falls smoothly to `waist` of the full width
// midway, by default over a third of its length either side.
QPainterPath waistedLeaf(double length, double breadth, double waist, double spread = 0.22)
{
    return profiledLeaf(length, breadth, [=](double t) {
        const double blade = std::sqrt(std::max(0.0, 1 - t * t));
        return blade * (1 - (1 - waist) * std::exp(-(t * t) / (2 * spread * spread)));
    });
}

// A palmate leaf: `lobes` elliptic lobes around a round centre.
QPainterPath palmateLeaf(double size, int lobes)
{
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), size * 0.2, size * 0.2);
    for (int i = 0; i < lobes; ++i) {
        QPainterPath lobe;
        lobe.addEllipse(QPointF(size * 0.27, 0), size * 0.27, size * 0.09);
        path = path.united(placed(lobe, QPointF(0, 0), -90 + 360.0 * i / lobes));
    }
    return path.simplified();
}

// A pinnately lobed leaf, oak-like: round lobes down each side, those of one side
// between those of the other, the sinuses between them reaching `depth` of the way
// to the midrib, their bottoms rounded over about `sinus` pixels (a smooth maximum
// of the lobes' arcs and the blade's middle).
QPainterPath oakLeaf(double length, double breadth, int lobes, double depth, double sinus)
{
    const double half = length / 2;
    const double spacing = length / (lobes + 0.5);
    const double radius = spacing * 0.36;
    const auto side = [=](double shift) {
        return [=](double t) {
            const double x = t * half;
            const double envelope = breadth / 2 * std::pow(std::max(0.0, 1 - t * t), 0.35);
            double sum = std::exp((1 - depth) * envelope / sinus);
            for (int i = 0; i < lobes; ++i) {
                const double at = -half + (i + 0.5 + shift) * spacing;
                const double dx = x - at;
                // A round lobe, its sides falling on steeply below its widest.
                const double top =
                    breadth / 2 * std::pow(std::max(0.0, 1 - std::pow(at / half, 2)), 0.35);
                const double lobe = std::abs(dx) < radius
                                        ? top - radius + std::sqrt(radius * radius - dx * dx)
                                        : top - radius - 3 * (std::abs(dx) - radius);
                sum += std::exp(lobe / sinus);
            }
            return sinus * std::log(sum) / (breadth / 2) * std::pow(std::max(0.0, 1 - t * t), 0.2);
        };
    };
    return profiledLeaf(length, breadth, side(0), side(0.5));
}

// The pale veins of oakLeaf(length, breadth, lobes, ...) as a threshold turns them
// white: the midrib, `width` wide, from the base to the tip, and from it a vein
// into each lobe that ends inside the blade, each a slit into the blade.
QList<QPainterPath> paleVeins(double length, double breadth, int lobes, double width)
{
    const double half = length / 2;
    const double spacing = length / (lobes + 0.5);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    QList<QPainterPath> veins;
    QPainterPath midrib(QPointF(-half - 2, 0));
    midrib.lineTo(half + 2, 0);
    veins.push_back(stroker.createStroke(midrib));
    for (const double shift : {0.0, 0.5}) {
        const double up = shift == 0 ? -1 : 1; // the upper side's lobes, then the lower's
        for (int i = 0; i < lobes; ++i) {
            const double at = -half + (i + 0.5 + shift) * spacing;
            const double top =
                breadth / 2 * std::pow(std::max(0.0, 1 - std::pow(at / half, 2)), 0.35);
            QPainterPath vein(QPointF(at - 0.4 * spacing, 0));
            vein.lineTo(at, up * 0.65 * top);
            veins.push_back(stroker.createStroke(vein));
        }
    }
    return veins;
}

// A blade with a stalk from its base: straight or bent, `width` wide.
QPainterPath stalkedLeaf(const QPainterPath& blade, double bladeLength, double stalkLength,
                         double width, double bend)
{
    QPainterPath stalk;
    stalk.moveTo(-bladeLength / 2 + width, 0);
    stalk.quadTo(-bladeLength / 2 - stalkLength / 2, bend * stalkLength,
                 -bladeLength / 2 - stalkLength, bend * stalkLength * 0.5);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    return blade.united(stroker.createStroke(stalk)).simplified();
}

// A heart-shaped blade: the stalk meets it in a notch between two basal lobes.
QPainterPath cordateLeaf(double length, double breadth)
{
    QPainterPath path = ovateLeaf(length, breadth);
    QPainterPath notch;
    notch.moveTo(-length / 2 - 1, -breadth * 0.12);
    notch.lineTo(-length * 0.36, 0);
    notch.lineTo(-length / 2 - 1, breadth * 0.12);
    notch.closeSubpath();
    QPainterPath lobes;
    lobes.addEllipse(QPointF(-length * 0.38, -breadth * 0.22), length * 0.14, breadth * 0.22);
    lobes.addEllipse(QPointF(-length * 0.38, breadth * 0.22), length * 0.14, breadth * 0.22);
    return path.united(lobes).subtracted(notch).simplified();
}

// --- Touching groups ------------------------------------------------------------

QImage maskOf(const QPainterPath& path, QSize size)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(path);
    return mask;
}

// The pixels two masks share, and the diagonal of the box around them: the
// length of the stretch of margin along which the two touch.
struct Overlap
{
    qint64 pixels = 0;
    double stretch = 0;
};

Overlap overlapOf(const QImage& a, const QImage& b)
{
    Overlap common;
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != 0 && rb[x] != 0) {
                ++common.pixels;
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    common.stretch = common.pixels > 0 ? std::hypot(box.width(), box.height()) : 0;
    return common;
}

// `moving` slid along `direction` by up to `reach` (where the two are centred on
// each other) until the two overlap along a stretch of margin `stretch` long.
QPainterPath slideUntilTouching(const QPainterPath& fixed, const QPainterPath& moving,
                                QPointF direction, double reach, double stretch)
{
    // The two overlap within the fixed one's bounds.
    const QRectF bounds = fixed.boundingRect().adjusted(-2, -2, 2, 2);
    const QSize size = bounds.size().toSize() + QSize(1, 1);
    const QPointF origin = -bounds.topLeft();
    const QImage fixedMask = maskOf(fixed.translated(origin), size);
    double apart = 0; // overlapping less
    double closer = reach;
    for (int i = 0; i < 24; ++i) {
        const double mid = (apart + closer) / 2;
        const Overlap common =
            overlapOf(fixedMask, maskOf(moving.translated(direction * mid + origin), size));
        (common.stretch > stretch ? closer : apart) = mid;
    }
    return moving.translated(direction * closer);
}

QColor leafGreen(std::mt19937& random)
{
    std::uniform_int_distribution<int> red(20, 90), green(70, 150), blue(10, 60);
    return QColor(red(random), green(random), blue(random));
}

// One made group of two or three leaves touching along a short stretch of margin,
// the later over the earlier, on a scan of its own.
MadeScan touchingGroup(std::mt19937& random, int count, std::vector<MadeLeaf>& leaves)
{
    const QSize size(1600, 1600);
    std::uniform_real_distribution<double> unit(0, 1);
    double breadth = 0;
    auto blade = [&](QPointF centre) {
        const double length = 130 + 110 * unit(random);
        breadth = length * (0.38 + 0.35 * unit(random));
        const QPainterPath shape =
            unit(random) < 0.5 ? ellipseLeaf(length, breadth) : ovateLeaf(length, breadth);
        return placed(shape, centre, 360 * unit(random));
    };
    const QPointF middle(size.width() / 2.0, size.height() / 2.0);
    leaves.clear();
    leaves.push_back({blade(middle), leafGreen(random)});
    double lastBreadth = breadth;
    while (int(leaves.size()) < count) {
        // The next leaf comes from a direction of its own towards the one before, and
        // overlaps it along 10 % to 45 % of the narrower one's breadth, touching no
        // other leaf.
        const double angle = 2 * std::numbers::pi * unit(random);
        const QPointF direction(std::cos(angle), std::sin(angle));
        const QPainterPath& towards = leaves.back().path;
        const QPointF start = towards.boundingRect().center() + direction * 900;
        QPainterPath moving = blade(start);
        const double stretch = (0.10 + 0.35 * unit(random)) * std::min(breadth, lastBreadth);
        moving = slideUntilTouching(towards, moving, -direction, 900, stretch);
        QPainterPathStroker stroker;
        stroker.setWidth(8);
        const QPainterPath grown = stroker.createStroke(moving).united(moving);
        bool alone = true;
        for (size_t k = 0; k + 1 < leaves.size(); ++k) {
            alone = alone && !grown.intersects(leaves[k].path);
        }
        if (!alone) {
            continue;
        }
        lastBreadth = breadth;
        leaves.push_back({moving, unit(random) < 0.5 ? leaves.back().colour : leafGreen(random)});
    }
    // Centre the group on the scan.
    QRectF bounds;
    for (const MadeLeaf& leaf : leaves) {
        bounds |= leaf.path.boundingRect();
    }
    QSize canvas(int(bounds.width()) + 60, int(bounds.height()) + 60);
    const QPointF toCanvas = QPointF(30, 30) - bounds.topLeft();
    for (MadeLeaf& leaf : leaves) {
        leaf.path.translate(toCanvas);
    }
    return drawScan(canvas, leaves);
}

// Where a case fails, the picture with the leaves found drawn over it, to look at.
void saveOverlay(const QImage& picture, const LeafSplit& split, const QString& name)
{
    QImage overlay = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&overlay);
    painter.setBrush(Qt::NoBrush);
    const QColor colours[] = {Qt::red, Qt::blue, Qt::magenta, Qt::darkYellow, Qt::cyan};
    for (const LeafShape& leaf : split.leaves) {
        painter.setPen(QPen(colours[leaf.number % 5], 1));
        painter.drawPolygon(leaf.outline);
    }
    painter.end();
    overlay.save(QDir::temp().filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestTouchingLeaves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void touchingLeavesAreCutApart_data();
    void touchingLeavesAreCutApart();
    void singleLeavesAreNeverCut_data();
    void singleLeavesAreNeverCut();
    void optionsOffGiveThePlainSplit();
    void edgeLeavesAreLeftOutAndCounted();
    void edgeStripsOfARealScanAreLeftOut();
    void coloursCutWhatTheShapeAloneDoesNot();
    void cutLeavesHaveTheirMeanColour_data();
    void cutLeavesHaveTheirMeanColour();
    void shapeOfKnownLeaves_data();
    void shapeOfKnownLeaves();
    void touchingSampleIsCutIntoItsLeaves();
    void realScansKeepEveryLeafWhole_data();
    void realScansKeepEveryLeafWhole();
};

// Groups of two and three leaves touching along a short stretch of margin, the later
// over the earlier: each group is cut into its leaves, each within 3 % of its visible
// area, and the leaves' mean error is within 1 %.
void TestTouchingLeaves::touchingLeavesAreCutApart_data()
{
    QTest::addColumn<bool>("withColours");
    QTest::newRow("by the shape") << false;
    QTest::newRow("with the colours") << true;
}

void TestTouchingLeaves::touchingLeavesAreCutApart()
{
    QFETCH(bool, withColours);
    std::mt19937 random(27);
    int groups = 0;
    int groupsSplit = 0;
    int leavesSeen = 0;
    double sumError = 0;
    double maxError = 0;
    for (int count : {2, 3}) {
        const int groupsBefore = groups;
        const int splitBefore = groupsSplit;
        for (int g = 0; g < 40; ++g) {
            std::vector<MadeLeaf> made;
            const MadeScan scan = touchingGroup(random, count, made);
            const std::vector<Truth> truth = truthOf(scan.labels, count);
            // Only groups whose leaves all still show and all touch are groups.
            const LeafSplit plain = splitLeaves(counted(scan.picture), whole(scan.picture), 50);
            if (plain.leaves.size() != 1) {
                continue;
            }
            ++groups;
            SplitOptions options;
            options.splitTouching = true;
            options.colours = withColours ? &scan.picture : nullptr;
            const QImage work = counted(scan.picture);
            const LeafSplit split = splitLeaves(work, whole(work), 50, options);
            QCOMPARE(split.countedPixels, plain.countedPixels);
            qint64 sum = split.speckPixels;
            for (const LeafShape& leaf : split.leaves) {
                sum += leaf.pixels;
            }
            QCOMPARE(sum, split.countedPixels);
            bool good = split.leaves.size() == count;
            std::vector<char> used(size_t(count), 0);
            for (const LeafShape& leaf : split.leaves) {
                // The leaf of the truth nearest to it.
                size_t best = 0;
                double bestDistance = 1e30;
                for (size_t k = 0; k < truth.size(); ++k) {
                    const QPointF d = truth[k].centroid - leaf.centroid;
                    const double distance = std::hypot(d.x(), d.y());
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = k;
                    }
                }
                const double error =
                    std::abs(double(leaf.pixels - truth[best].pixels)) / double(truth[best].pixels);
                good = good && !used[best] && error <= 0.03;
                used[best] = 1;
                if (split.leaves.size() == count) {
                    ++leavesSeen;
                    sumError += error;
                    maxError = std::max(maxError, error);
                }
            }
            if (good) {
                ++groupsSplit;
            } else {
                qInfo("group of %d (%d) not split into its leaves: %lld parts", count, g,
                      qint64(split.leaves.size()));
                saveOverlay(scan.picture, split,
                            QStringLiteral("touching-%1-%2").arg(count).arg(g));
            }
        }
        qInfo("groups of %d: %d of %d split into their leaves", count, groupsSplit - splitBefore,
              groups - groupsBefore);
    }
    const double meanError = leavesSeen > 0 ? sumError / leavesSeen : 1;
    qInfo("touching groups split into their leaves: %d of %d; per-leaf error: mean %.2f %%, "
          "max %.2f %%",
          groupsSplit, groups, 100 * meanError, 100 * maxError);
    QVERIFY(groups >= 60);
    QVERIFY2(groupsSplit >= 0.95 * groups, "fewer than 95 % of the groups cut into their leaves");
    QVERIFY2(meanError <= 0.01, "mean per-leaf error above 1 %");
}

// Single leaves of the shapes that tempt a cut: none is ever cut.
void TestTouchingLeaves::singleLeavesAreNeverCut_data()
{
    QTest::addColumn<QPainterPath>("shape");
    QTest::addColumn<QList<QPainterPath>>("holes");
    QTest::addColumn<int>("pieces"); // in the plain split

    const QList<QPainterPath> none;
    QTest::newRow("palmate, 5 lobes") << palmateLeaf(300, 5) << none << 1;
    QTest::newRow("palmate, 3 lobes") << palmateLeaf(260, 3) << none << 1;
    QTest::newRow("palmate, 7 lobes") << palmateLeaf(320, 7) << none << 1;
    QTest::newRow("oak-like lobes") << oakLeaf(360, 220, 5, 0.4, 14) << none << 1;
    QTest::newRow("oak-like lobes, deep sinuses") << oakLeaf(400, 260, 4, 0.6, 12) << none << 1;
    // Pale veins turned white by the threshold part the blade in two along the midrib,
    // and each half has a slit into every lobe: the end of a slit is a sharp notch
    // across from a sinus, but no place where two leaves meet.
    QTest::newRow("oak-like lobes, pale veins")
        << oakLeaf(400, 260, 4, 0.6, 12) << paleVeins(400, 260, 4, 3) << 2;
    QTest::newRow("oak-like lobes, wide pale veins")
        << oakLeaf(440, 300, 5, 0.5, 12) << paleVeins(440, 300, 5, 5) << 2;
    QTest::newRow("waist of 50 %") << waistedLeaf(320, 140, 0.5) << none << 1;
    QTest::newRow("waist of 35 %") << waistedLeaf(320, 140, 0.35) << none << 1;
    QTest::newRow("waist of 25 %") << waistedLeaf(360, 160, 0.25) << none << 1;
    QTest::newRow("waist of 20 %") << waistedLeaf(300, 160, 0.20) << none << 1;
    QTest::newRow("peanut") << QPainterPath(ellipseLeaf(150, 130).translated(-60, 0))
                                   .united(ellipseLeaf(150, 130).translated(60, 0))
                                   .united(ellipseLeaf(120, 70))
                                   .simplified()
                            << none << 1;
    QList<QPainterPath> holes;
    for (const QPointF& at : {QPointF(-60, -10), QPointF(10, 20), QPointF(60, -15)}) {
        QPainterPath hole;
        hole.addEllipse(at, 14, 10);
        holes.push_back(hole);
    }
    // A hole next to the margin leaves a narrow bridge of blade.
    QPainterPath nearMargin;
    nearMargin.addEllipse(QPointF(0, -44), 30, 12);
    holes.push_back(nearMargin);
    QTest::newRow("holes") << ovateLeaf(300, 130) << holes << 1;
    // A bite out of the margin on each side.
    QList<QPainterPath> bites;
    for (const QPointF& at : {QPointF(-20, -70), QPointF(30, 62)}) {
        QPainterPath bite;
        bite.addEllipse(at, 22, 22);
        bites.push_back(bite);
    }
    QTest::newRow("bitten margins") << ovateLeaf(300, 140) << bites << 1;
    QTest::newRow("straight stalk")
        << stalkedLeaf(ovateLeaf(240, 110), 240, 150, 6, 0) << none << 1;
    QTest::newRow("bent stalk") << stalkedLeaf(ovateLeaf(240, 110), 240, 180, 5, 0.6) << none << 1;
    QTest::newRow("thick stalk") << stalkedLeaf(ellipseLeaf(240, 120), 240, 120, 12, 0.2) << none
                                 << 1;
    QTest::newRow("heart-shaped with stalk")
        << stalkedLeaf(cordateLeaf(240, 180), 240 - 0.28 * 240, 140, 6, 0.3) << none << 1;
    QTest::newRow("narrow leaf with stalk")
        << stalkedLeaf(ellipseLeaf(300, 50), 300, 120, 5, 0.4) << none << 1;
}

void TestTouchingLeaves::singleLeavesAreNeverCut()
{
    QFETCH(QPainterPath, shape);
    QFETCH(QList<QPainterPath>, holes);
    QFETCH(int, pieces);
    for (const double degrees : {0.0, 33.0, 90.0, 151.0}) {
        QPainterPath leaf = placed(shape, QPointF(0, 0), degrees);
        QList<QPainterPath> turnedHoles;
        for (const QPainterPath& hole : holes) {
            turnedHoles.push_back(placed(hole, QPointF(0, 0), degrees));
        }
        const QRectF bounds = leaf.boundingRect();
        const QPointF shift = QPointF(30, 30) - bounds.topLeft();
        leaf.translate(shift);
        for (QPainterPath& hole : turnedHoles) {
            hole.translate(shift);
        }
        const MadeScan scan = drawScan(QSize(int(bounds.width()) + 60, int(bounds.height()) + 60),
                                       {{leaf, QColor(50, 110, 35)}}, turnedHoles);
        const QImage work = counted(scan.picture);
        SplitOptions options;
        options.splitTouching = true;
        options.colours = &scan.picture;
        const LeafSplit split = splitLeaves(work, whole(work), 50, options);
        // A leaf whose pale veins part it is in pieces already; none is cut further.
        const LeafSplit plain = splitLeaves(work, whole(work), 50);
        if (split.cuts != 0) {
            saveOverlay(scan.picture, split,
                        QStringLiteral("single-%1-%2")
                            .arg(QString::fromLatin1(QTest::currentDataTag()))
                            .arg(degrees));
        }
        QCOMPARE(split.cuts, 0);
        QCOMPARE(split.leaves.size(), plain.leaves.size());
        QCOMPARE(plain.leaves.size(), pieces);
    }
}

// With no option set the split is the plain one, value for value.
void TestTouchingLeaves::optionsOffGiveThePlainSplit()
{
    std::mt19937 random(5);
    std::vector<MadeLeaf> made;
    const MadeScan scan = touchingGroup(random, 3, made);
    const QImage work = counted(scan.picture);
    const LeafSplit plain = splitLeaves(work, whole(work), 50);
    const LeafSplit same = splitLeaves(work, whole(work), 50, SplitOptions{});
    QCOMPARE(same.leaves.size(), plain.leaves.size());
    for (qsizetype i = 0; i < plain.leaves.size(); ++i) {
        QCOMPARE(same.leaves[i].pixels, plain.leaves[i].pixels);
        QCOMPARE(same.leaves[i].perimeter, plain.leaves[i].perimeter);
        QCOMPARE(same.leaves[i].outline, plain.leaves[i].outline);
    }
    QCOMPARE(same.specks, plain.specks);
    QCOMPARE(same.cuts, 0);
    QCOMPARE(same.edgeLeaves, 0);
}

// Leaves at the region's edge, a dark strip along a side and a leaf cut by the
// border, are left out when asked, and said in number and pixels.
void TestTouchingLeaves::edgeLeavesAreLeftOutAndCounted()
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Paper);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20));
    painter.drawRect(0, 0, 8, 300); // the scanner's dark edge strip
    painter.setBrush(QColor(50, 110, 35));
    painter.drawEllipse(QPointF(200, 150), 60, 40); // inside
    painter.drawEllipse(QPointF(380, 60), 50, 30);  // cut by the right border
    painter.drawEllipse(QPointF(100, 150), 30, 20); // inside
    painter.end();
    const QImage work = counted(picture);
    const LeafSplit plain = splitLeaves(work, whole(work), 50);
    QCOMPARE(plain.leaves.size(), 4);
    SplitOptions options;
    options.excludeEdge = true;
    const LeafSplit split = splitLeaves(work, whole(work), 50, options);
    QCOMPARE(split.leaves.size(), 2);
    QCOMPARE(split.edgeLeaves, 2);
    qint64 inside = 0;
    qint64 edge = 0;
    for (const LeafShape& leaf : plain.leaves) {
        (leaf.touchesEdge ? edge : inside) += leaf.pixels;
    }
    QCOMPARE(split.edgePixels, edge);
    QCOMPARE(split.leaves[0].pixels + split.leaves[1].pixels, inside);
    // Renumbered row by row: the leaf on the left first.
    QCOMPARE(split.leaves[0].number, 1);
    QVERIFY(split.leaves[0].centroid.x() < split.leaves[1].centroid.x());
    QCOMPARE(split.leaves[0].number + 1, split.leaves[1].number);
    // A region inside the picture: its edge is the region's, not the picture's.
    const PixelSpan inner{20, 0, 399, 299};
    const LeafSplit innerSplit = splitLeaves(work, inner, 50, options);
    QCOMPARE(innerSplit.leaves.size(), 2);
    QCOMPARE(innerSplit.edgeLeaves, 1);
}

// A2.jpeg at the level 300: the scanner's dark strips along the top and the left
// are four of its eight "leaves"; left out, the four leaves remain.
void TestTouchingLeaves::edgeStripsOfARealScanAreLeftOut()
{
    const QString file = QStringLiteral(VERIMETRA_SCANS_DIR "/A2.jpeg");
    if (!QFileInfo::exists(file)) {
        QSKIP("the shared scans are not here");
    }
    const QImage picture = QImage(file).convertToFormat(QImage::Format_RGB32);
    const QImage work = counted(picture);
    // 1 mm^2 at the scan's 100 dpi.
    const double minPixels = 3.937 * 3.937;
    SplitOptions options;
    options.excludeEdge = true;
    const LeafSplit split = splitLeaves(work, whole(work), minPixels, options);
    QCOMPARE(split.edgeLeaves, 4);
    QCOMPARE(split.leaves.size(), 4);
    for (const LeafShape& leaf : split.leaves) {
        // Leaves, not strips: each about 2 cm wide and 15 cm long at 100 dpi.
        QVERIFY(leaf.width > 50 && leaf.length > 500);
    }
}

// Two leaves of different colours joined by a neck whose corners are too round for
// the shape alone: with the colours they are cut, without them not.
void TestTouchingLeaves::coloursCutWhatTheShapeAloneDoesNot()
{
    // A green and a brown blade meeting in a smooth waist, as a fiddle-shaped leaf:
    // the neck's corners are round.
    QPainterPath rightHalf;
    rightHalf.addRect(0, -100, 200, 200);
    const QPainterPath a = waistedLeaf(320, 140, 0.3, 0.13).translated(210, 110);
    const QPainterPath b = a.intersected(rightHalf.translated(210, 110));
    const MadeScan scan =
        drawScan(QSize(420, 220), {{a, QColor(30, 140, 30)}, {b, QColor(110, 90, 20)}});
    const QImage work = counted(scan.picture);
    const std::vector<Truth> truth = truthOf(scan.labels, 2);
    SplitOptions options;
    options.splitTouching = true;
    const LeafSplit shapeAlone = splitLeaves(work, whole(work), 50, options);
    options.colours = &scan.picture;
    const LeafSplit withColours = splitLeaves(work, whole(work), 50, options);
    QCOMPARE(shapeAlone.leaves.size(), 1);
    QCOMPARE(withColours.leaves.size(), 2);
    for (int k = 0; k < 2; ++k) {
        const LeafShape& leaf = withColours.leaves[k];
        const qint64 expected = truth[size_t(k)].pixels;
        QVERIFY2(std::abs(double(leaf.pixels - expected)) <= 0.03 * double(expected),
                 qPrintable(QStringLiteral("%1 pixels, %2 true").arg(leaf.pixels).arg(expected)));
    }
}

void TestTouchingLeaves::cutLeavesHaveTheirMeanColour_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("seed");
    QTest::newRow("a pair") << 2 << 3;
    QTest::newRow("another pair") << 2 << 11;
    QTest::newRow("a triple") << 3 << 7;
}

// Leaves cut apart get the mean colour of their own pixels, as the leaves that
// were never joined do; those keep exactly the colour they have without the cut.
void TestTouchingLeaves::cutLeavesHaveTheirMeanColour()
{
    QFETCH(int, count);
    QFETCH(int, seed);
    std::mt19937 random{quint32(seed)};
    std::vector<MadeLeaf> made;
    const QSize groupSize = touchingGroup(random, count, made).picture.size();
    // Each leaf of the group in a colour of its own, and a leaf on its own beside it.
    const QColor fills[] = {QColor(30, 140, 30), QColor(120, 90, 20), QColor(40, 60, 150)};
    for (size_t k = 0; k < made.size(); ++k) {
        made[k].colour = fills[k];
    }
    QPainterPath lone = ellipseLeaf(120, 60);
    lone.translate(groupSize.width() + 100, groupSize.height() / 2.0);
    made.push_back({lone, QColor(70, 120, 40)});
    const MadeScan scan = drawScan(groupSize + QSize(230, 0), made);
    const std::vector<Truth> truth = truthOf(scan.labels, count);

    MeasurementRequest request;
    request.region =
        RegionBounds{0, 0, double(scan.picture.width()), double(scan.picture.height())};
    request.scale = MeasureScale{1, 1, QStringLiteral("px")};
    request.minLeafArea = 50;
    QImage plainPicture = scan.picture;
    const MeasurementResult plain = measurePicture(plainPicture, request);
    request.split.splitTouching = true;
    QImage cutPicture = scan.picture;
    const MeasurementResult cut = measurePicture(cutPicture, request);
    QCOMPARE(plain.leaves.split.leaves.size(), 2);
    QCOMPARE(cut.leaves.split.leaves.size(), count + 1);
    QCOMPARE(cut.leaves.split.specks, 0);

    // The colours of every counted pixel, summed: the leaves' means share them out.
    double total[3] = {};
    for (int y = 0; y < cutPicture.height(); ++y) {
        for (int x = 0; x < cutPicture.width(); ++x) {
            if (isCountedPixel(cutPicture.pixel(x, y))) {
                const QRgb colour = scan.picture.pixel(x, y);
                total[0] += qRed(colour);
                total[1] += qGreen(colour);
                total[2] += qBlue(colour);
            }
        }
    }
    double shared[3] = {};
    std::vector<char> used(size_t(count), 0);
    for (qsizetype i = 0; i < cut.leaves.split.leaves.size(); ++i) {
        const LeafShape& leaf = cut.leaves.split.leaves[i];
        const LeafValues& values = cut.leaves.values[i];
        QVERIFY2(values.meanRed >= 0, "a leaf without its mean colour");
        const double means[3] = {values.meanRed, values.meanGreen, values.meanBlue};
        for (int c = 0; c < 3; ++c) {
            shared[c] += means[c] * double(leaf.pixels);
        }
        if (!leaf.cutApart) {
            // The leaf on its own: exactly as without the cut.
            const qsizetype j = plain.leaves.split.leaves[0].pixels == leaf.pixels ? 0 : 1;
            QCOMPARE(plain.leaves.split.leaves[j].bounds, leaf.bounds);
            QCOMPARE(values.meanRed, plain.leaves.values[j].meanRed);
            QCOMPARE(values.meanGreen, plain.leaves.values[j].meanGreen);
            QCOMPARE(values.meanBlue, plain.leaves.values[j].meanBlue);
            continue;
        }
        // A part of the group: near the colour of the leaf it is, and no other's.
        size_t best = 0;
        for (size_t k = 1; k < truth.size(); ++k) {
            const QPointF d = truth[k].centroid - leaf.centroid;
            const QPointF e = truth[best].centroid - leaf.centroid;
            if (std::hypot(d.x(), d.y()) < std::hypot(e.x(), e.y())) {
                best = k;
            }
        }
        QVERIFY(!used[best]);
        used[best] = 1;
        const QColor fill = fills[best];
        const double apart =
            std::hypot(means[0] - fill.red(), means[1] - fill.green(), means[2] - fill.blue());
        QVERIFY2(apart < 8, qPrintable(QStringLiteral("%1 from its leaf's colour").arg(apart)));
    }
    for (int c = 0; c < 3; ++c) {
        QVERIFY2(std::abs(shared[c] - total[c]) <= 1e-9 * total[c],
                 qPrintable(QStringLiteral("%1 shared, %2 counted").arg(shared[c]).arg(total[c])));
    }
}

// The shape descriptors against the true values of known shapes.
void TestTouchingLeaves::shapeOfKnownLeaves_data()
{
    QTest::addColumn<QPainterPath>("shape");
    QTest::addColumn<double>("circularity");
    QTest::addColumn<double>("solidity");
    QTest::addColumn<double>("aspectRatio");
    QTest::addColumn<double>("tolerance"); // relative

    QPainterPath disk;
    disk.addEllipse(QPointF(0, 0), 80, 80);
    QTest::newRow("disk") << disk << 1.0 << 1.0 << 1.0 << 0.02;
    const double a = 120;
    const double b = 40;
    const double ellipsePerimeter =
        std::numbers::pi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
    QTest::newRow("ellipse 3:1") << ellipseLeaf(2 * a, 2 * b)
                                 << 4 * std::numbers::pi * std::numbers::pi * a * b /
                                        (ellipsePerimeter * ellipsePerimeter)
                                 << 1.0 << 3.0 << 0.02;
    QPainterPath square;
    square.addRect(-70, -70, 140, 140);
    QTest::newRow("square, turned")
        << placed(square, QPointF(0, 0), 30) << std::numbers::pi / 4 << 1.0 << 1.0 << 0.02;
    // An L of three squares: the hull holds half a square more.
    QPainterPath ell;
    ell.addRect(0, 0, 160, 80);
    ell.addRect(0, 80, 80, 80);
    ell = ell.simplified();
    // The length runs corner to corner (160 sqrt 2), the width across it (240 / sqrt 2).
    QTest::newRow("L") << ell << 4 * std::numbers::pi * 3 * 80 * 80 / (8.0 * 80 * 8 * 80)
                       << 3.0 / 3.5 << 4.0 / 3.0 << 0.03;
}

void TestTouchingLeaves::shapeOfKnownLeaves()
{
    QFETCH(QPainterPath, shape);
    QFETCH(double, circularity);
    QFETCH(double, solidity);
    QFETCH(double, aspectRatio);
    QFETCH(double, tolerance);
    const QRectF bounds = shape.boundingRect();
    const QPainterPath leaf = shape.translated(QPointF(20, 20) - bounds.topLeft());
    QImage picture(int(bounds.width()) + 40, int(bounds.height()) + 40, QImage::Format_RGB32);
    picture.fill(Paper);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(50, 110, 35));
    painter.drawPath(leaf);
    painter.end();
    const QImage work = counted(picture);
    const LeafSplit split = splitLeaves(work, whole(work), 50);
    QCOMPARE(split.leaves.size(), 1);
    const LeafValues values = leafValues(split.leaves.first(), split, PixelScale{0.1, 0.01});
    auto near = [&](double actual, double expected) {
        return std::abs(actual - expected) <= tolerance * expected;
    };
    QVERIFY2(near(values.circularity, circularity),
             qPrintable(QString::number(values.circularity)));
    QVERIFY2(near(values.solidity, solidity), qPrintable(QString::number(values.solidity)));
    QVERIFY2(near(values.aspectRatio, aspectRatio),
             qPrintable(QString::number(values.aspectRatio)));
    QVERIFY(values.circularity <= 1 && values.solidity <= 1);
}

// samples/touching-leaves.png, at the threshold the program suggests: the pair and
// the row of three, each cut into its leaves, each within 3 % of the part of it that
// shows (the pixels the drawing filled, as samples/README.md gives them).
void TestTouchingLeaves::touchingSampleIsCutIntoItsLeaves()
{
    const QImage picture =
        QImage(QStringLiteral(VERIMETRA_SOURCE_DIR "/samples/touching-leaves.png"))
            .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!picture.isNull());
    // The leaves, above the ruler.
    const PixelSpan leaves{0, 0, picture.width() - 1, 850};
    const Result<int> suggested = suggestThreshold(picture, leaves);
    QVERIFY(suggested.ok());
    const QImage work = counted(picture, suggested.value());
    const double minPixels = 5.906 * 5.906; // 1 mm^2 at 150 dpi
    QCOMPARE(splitLeaves(work, leaves, minPixels).leaves.size(), 2);
    SplitOptions options;
    options.splitTouching = true;
    options.colours = &picture;
    const LeafSplit split = splitLeaves(work, leaves, minPixels, options);
    QCOMPARE(split.cuts, 3);
    // Numbered row by row: from the left, as the table of the samples lists them.
    const qint64 truth[] = {65504, 56963, 47965, 41731, 46497};
    QCOMPARE(split.leaves.size(), 5);
    for (int k = 0; k < 5; ++k) {
        const double error = double(split.leaves[k].pixels - truth[k]) / double(truth[k]);
        QVERIFY2(std::abs(error) <= 0.03, qPrintable(QStringLiteral("leaf %1: %2 pixels, %3 true")
                                                         .arg(k + 1)
                                                         .arg(split.leaves[k].pixels)
                                                         .arg(truth[k])));
    }
}

// The real scans: splitting touching leaves keeps every leaf of them whole.
void TestTouchingLeaves::realScansKeepEveryLeafWhole_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("useSuggested");
    for (const QString& dir :
         {QStringLiteral(VERIMETRA_SCANS_DIR), QStringLiteral(VERIMETRA_SOURCE_DIR "/samples")}) {
        const QDir folder(dir);
        for (const QString& name : folder.entryList(
                 {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")},
                 QDir::Files, QDir::Name)) {
            if (name.startsWith(QLatin1String("touching-"))) {
                continue; // leaves that touch: touchingSampleIsCutIntoItsLeaves()
            }
            QTest::addRow("%s, suggested", qPrintable(name)) << folder.filePath(name) << true;
            QTest::addRow("%s, 300", qPrintable(name)) << folder.filePath(name) << false;
        }
    }
}

void TestTouchingLeaves::realScansKeepEveryLeafWhole()
{
    QFETCH(QString, file);
    QFETCH(bool, useSuggested);
    QImageReader reader(file);
    reader.setAllocationLimit(0);
    const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!picture.isNull(), qPrintable(file));
    const Result<int> suggested = suggestThreshold(picture, whole(picture));
    QVERIFY(suggested.ok());
    const QImage work = counted(picture, useSuggested ? suggested.value() : ThresholdStart);
    // The smallest leaf: 1 mm^2 at the scan's resolution, 100 dpi where it says none.
    const double dotsPerMm = picture.dotsPerMeterX() > 0 ? picture.dotsPerMeterX() / 1000.0 : 3.937;
    const double minPixels = dotsPerMm * dotsPerMm;
    const LeafSplit plain = splitLeaves(work, whole(work), minPixels);
    SplitOptions options;
    options.splitTouching = true;
    options.colours = &picture;
    const LeafSplit split = splitLeaves(work, whole(work), minPixels, options);
    options.excludeEdge = true;
    const LeafSplit inside = splitLeaves(work, whole(work), minPixels, options);
    qInfo("%s at %d: %lld leaves, %lld cuts, %lld at the edge",
          qPrintable(QFileInfo(file).fileName()), useSuggested ? suggested.value() : ThresholdStart,
          qint64(plain.leaves.size()), split.cuts, inside.edgeLeaves);
    if (split.cuts != 0) {
        saveOverlay(picture, split,
                    QStringLiteral("real-%1-%2").arg(QFileInfo(file).baseName()).arg(useSuggested));
    }
    QCOMPARE(split.cuts, 0);
    QCOMPARE(split.leaves.size(), plain.leaves.size());
}

QTEST_MAIN(TestTouchingLeaves)
#include "tst_touchingleaves.moc"
