// measurePicture() against the window's steps one at a time, and each leaf's mean
// colour against the colours the fixture gave its pixels.

#include "analysis/LeafColours.h"
#include "analysis/Measurement.h"

#include <QtTest>

#include <cstdint>
#include <random>

using namespace verimetra;

namespace {

// A leaf of the fixture: an ellipse of pixels with an optional hole, every pixel of
// a colour of its own (dark enough to count at any threshold from 300 up).
struct FixtureLeaf
{
    QPoint centre;
    int rx = 0;
    int ry = 0;
    int holeRadius = 0; // a round hole in the middle; 0: none
    int spotRadius = 0; // a round brown spot halfway to its right end; 0: none
};

bool inSpot(const FixtureLeaf& leaf, int x, int y)
{
    const int sx = x - (leaf.centre.x() + leaf.rx / 2);
    const int sy = y - leaf.centre.y();
    return leaf.spotRadius > 0 && sx * sx + sy * sy <= leaf.spotRadius * leaf.spotRadius;
}

bool inLeaf(const FixtureLeaf& leaf, int x, int y)
{
    const double dx = double(x - leaf.centre.x()) / leaf.rx;
    const double dy = double(y - leaf.centre.y()) / leaf.ry;
    if (dx * dx + dy * dy > 1.0) {
        return false;
    }
    const int hx = x - leaf.centre.x();
    const int hy = y - leaf.centre.y();
    return leaf.holeRadius == 0 || hx * hx + hy * hy > leaf.holeRadius * leaf.holeRadius;
}

// The leaf colour of pixel (x, y): red + green + blue / 3 at most 90 + 150 + 20.
QRgb leafColour(int x, int y)
{
    return qRgb((x * 7 + y * 3) % 91, 60 + (x * 13 + y * 5) % 91, (x * y) % 61);
}

// The paper colour of pixel (x, y): level at least 200 + 200 + 66 = 466.
QRgb paperColour(int x, int y)
{
    return qRgb(200 + (x + 2 * y) % 56, 200 + (3 * x + y) % 56, 200 + (x * 5 + y) % 56);
}

struct Fixture
{
    QImage picture;
    QList<FixtureLeaf> leaves;
    QList<QPoint> specks; // single dark pixels
};

Fixture makeFixture(QSize size, const QList<FixtureLeaf>& leaves, int speckCount)
{
    Fixture fixture;
    fixture.leaves = leaves;
    fixture.picture = QImage(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(fixture.picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = paperColour(x, y);
            for (const FixtureLeaf& leaf : leaves) {
                if (inLeaf(leaf, x, y)) {
                    row[x] = inSpot(leaf, x, y) ? qRgb(110, 70, 40) : leafColour(x, y);
                }
            }
        }
    }
    // Specks two pixels apart from everything dark, on the paper.
    std::mt19937 random(7);
    for (int n = 0; n < speckCount; ++n) {
        const int x = 2 + int(random() % unsigned(size.width() - 4));
        const int y = 2 + int(random() % unsigned(size.height() - 4));
        bool clear = true;
        for (int dy = -2; dy <= 2 && clear; ++dy) {
            for (int dx = -2; dx <= 2 && clear; ++dx) {
                const QRgb p = fixture.picture.pixel(x + dx, y + dy);
                clear = qRed(p) >= 200;
            }
        }
        if (clear) {
            fixture.picture.setPixel(x, y, leafColour(x, y));
            fixture.specks.append(QPoint(x, y));
        }
    }
    return fixture;
}

// The exact mean colour of a fixture leaf's pixels.
void meanColourOf(const FixtureLeaf& leaf, QSize size, double& red, double& green, double& blue)
{
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    std::uint64_t n = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (inLeaf(leaf, x, y)) {
                const QRgb c = leafColour(x, y);
                r += std::uint64_t(qRed(c));
                g += std::uint64_t(qGreen(c));
                b += std::uint64_t(qBlue(c));
                ++n;
            }
        }
    }
    red = double(r) / double(n);
    green = double(g) / double(n);
    blue = double(b) / double(n);
}

} // namespace

Q_DECLARE_METATYPE(FixtureLeaf)
Q_DECLARE_METATYPE(RegionBounds)

class TestMeasurePicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheStepsOneAtATime_data();
    void sameAsTheStepsOneAtATime();
};

void TestMeasurePicture::sameAsTheStepsOneAtATime_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<FixtureLeaf>>("leaves");
    QTest::addColumn<int>("specks");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("excludeEdge");
    QTest::addColumn<bool>("splitTouching");
    QTest::addColumn<RegionBounds>("region"); // empty: the whole picture
    QTest::addColumn<bool>("byColour");

    const QList<FixtureLeaf> three{
        {QPoint(60, 50), 40, 25, 0}, {QPoint(170, 60), 30, 45, 9}, {QPoint(100, 150), 70, 20, 0}};
    QTest::newRow("three leaves, one with a hole")
        << QSize(260, 200) << three << 0 << 300 << false << false << RegionBounds{} << false;
    QTest::newRow("with specks") << QSize(260, 200) << three << 40 << 300 << false << false
                                 << RegionBounds{} << false;
    QTest::newRow("highest threshold")
        << QSize(260, 200) << three << 40 << 465 << false << false << RegionBounds{} << false;
    // Leaves cut by the picture's edge: on its first and last rows and columns.
    const QList<FixtureLeaf> atEdges{{QPoint(0, 0), 30, 20, 0},
                                     {QPoint(199, 70), 25, 30, 0},
                                     {QPoint(90, 149), 40, 15, 0},
                                     {QPoint(100, 70), 20, 20, 6}};
    QTest::newRow("leaves at the edges")
        << QSize(200, 150) << atEdges << 10 << 300 << false << false << RegionBounds{} << false;
    QTest::newRow("leaves at the edges left out")
        << QSize(200, 150) << atEdges << 10 << 300 << true << false << RegionBounds{} << false;
    // Two leaves that overlap: one set of counted pixels, cut apart by the option.
    const QList<FixtureLeaf> touching{{QPoint(60, 60), 40, 30, 0}, {QPoint(125, 60), 35, 30, 0}};
    QTest::newRow("touching leaves cut apart")
        << QSize(200, 130) << touching << 0 << 300 << false << true << RegionBounds{} << false;
    // A width that is no multiple of 64: the last word of a row's bits is partial.
    QTest::newRow("odd width") << QSize(131, 97) << QList<FixtureLeaf>{{QPoint(65, 48), 50, 30, 5}}
                               << 20 << 300 << false << false << RegionBounds{} << false;
    QTest::newRow("a region inside the picture")
        << QSize(260, 200) << three << 40 << 300 << false << false
        << RegionBounds{10.5, 5.25, 240.0, 190.0} << false;
    QTest::newRow("no leaf") << QSize(100, 80) << QList<FixtureLeaf>{} << 30 << 300 << false
                             << false << RegionBounds{} << false;

    // By colour: a brown spot inside a leaf is a lesion and counts, the paper in the
    // hole does not.
    const QList<FixtureLeaf> spotted{{QPoint(60, 50), 40, 25, 0, 6},
                                     {QPoint(170, 60), 30, 45, 9, 4},
                                     {QPoint(100, 150), 70, 20, 0}};
    QTest::newRow("by colour: three leaves, with holes and spots")
        << QSize(260, 200) << spotted << 40 << 300 << false << false << RegionBounds{} << true;
    QTest::newRow("by colour: leaves at the edges")
        << QSize(200, 150) << atEdges << 10 << 300 << false << false << RegionBounds{} << true;
    QTest::newRow("by colour: leaves at the edges left out")
        << QSize(200, 150) << atEdges << 10 << 300 << true << false << RegionBounds{} << true;
    QTest::newRow("by colour: touching leaves cut apart")
        << QSize(200, 130) << touching << 0 << 300 << false << true << RegionBounds{} << true;
    QTest::newRow("by colour: odd width")
        << QSize(131, 97) << QList<FixtureLeaf>{{QPoint(65, 48), 50, 30, 5}} << 20 << 300 << false
        << false << RegionBounds{} << true;
    QTest::newRow("by colour: a region inside the picture")
        << QSize(260, 200) << three << 40 << 300 << false << false
        << RegionBounds{10.5, 5.25, 240.0, 190.0} << true;
    QTest::newRow("by colour: no leaf") << QSize(100, 80) << QList<FixtureLeaf>{} << 30 << 300
                                        << false << false << RegionBounds{} << true;
}

void TestMeasurePicture::sameAsTheStepsOneAtATime()
{
    QFETCH(QSize, size);
    QFETCH(QList<FixtureLeaf>, leaves);
    QFETCH(int, specks);
    QFETCH(int, threshold);
    QFETCH(bool, excludeEdge);
    QFETCH(bool, splitTouching);
    QFETCH(RegionBounds, region);
    QFETCH(bool, byColour);
    const Fixture fixture = makeFixture(size, leaves, specks);

    MeasurementRequest request;
    const bool wholePicture = region.right <= 0;
    request.region =
        !wholePicture ? region : RegionBounds{0, 0, double(size.width()), double(size.height())};
    request.scale = MeasureScale{10, 1, QStringLiteral("mm")};
    request.rule.threshold = threshold;
    if (byColour) {
        request.rule.kind = PixelRuleKind::Colour;
    }
    request.minLeafArea = 0.5; // 50 pixels
    request.split.excludeEdge = excludeEdge;
    request.split.splitTouching = splitTouching;

    QImage whole = fixture.picture.copy();
    const MeasurementResult measured = measurePicture(whole, request);

    // The window's steps, one after the other.
    QImage steps = fixture.picture.copy();
    convertRegion(steps, request.region, request.rule);
    const PixelCount count = countRegion(steps, request.region);
    const AreaSteps area = areaOfCount(steps.size(), request.scale, count.pixels);
    SplitOptions options = request.split;
    if (splitTouching) {
        options.colours = &fixture.picture;
    }
    LeafReport report =
        reportLeaves(steps, count.span, request.scale, area, request.minLeafArea, options);
    addLeafColours(report, steps, fixture.picture);

    QCOMPARE(whole, steps); // converted and marked alike
    QCOMPARE(measured.count.pixels, count.pixels);
    QCOMPARE(measured.steps.measuredArea, area.measuredArea);
    QCOMPARE(measured.leaves.split.specks, report.split.specks);
    QCOMPARE(measured.leaves.split.edgeLeaves, report.split.edgeLeaves);
    QCOMPARE(measured.leaves.split.cuts, report.split.cuts);
    QCOMPARE(measured.leaves.areas, report.areas);
    QCOMPARE(measured.leaves.values.size(), report.values.size());
    for (qsizetype i = 0; i < report.values.size(); ++i) {
        QCOMPARE(measured.leaves.values[i], report.values[i]);
    }

    // Whole leaves apart from one another: each one's mean colour is that of its
    // pixels as the fixture drew them.
    if (splitTouching || !wholePicture || byColour) {
        return;
    }
    QCOMPARE(measured.leaves.split.specks, qint64(fixture.specks.size()));
    for (qsizetype i = 0; i < measured.leaves.split.leaves.size(); ++i) {
        const LeafShape& shape = measured.leaves.split.leaves[i];
        const auto drawn = std::find_if(leaves.begin(), leaves.end(), [&](const FixtureLeaf& l) {
            return shape.bounds.contains(l.centre);
        });
        QVERIFY(drawn != leaves.end());
        double red = 0;
        double green = 0;
        double blue = 0;
        meanColourOf(*drawn, size, red, green, blue);
        QCOMPARE(measured.leaves.values[i].meanRed, red);
        QCOMPARE(measured.leaves.values[i].meanGreen, green);
        QCOMPARE(measured.leaves.values[i].meanBlue, blue);
    }
}

QTEST_APPLESS_MAIN(TestMeasurePicture)
#include "tst_measurepicture.moc"
