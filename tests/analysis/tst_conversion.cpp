/*
 * Checks the black-and-white conversion pass against worked numbers. A colour value packs red,
 * green and blue into one int. colourLevel() turns it into a level of red + green + round(blue /
 * 3). convertToBlackAndWhite() makes each pixel inside a RegionBounds black when its level is at
 * most the threshold, and white otherwise. conversionSpan() turns the floating bounds into
 * inclusive pixel columns and rows, and the later tests check that pixels outside them stay
 * unchanged. The last test holds the fused convertCountAndMark() to converting first and then
 * calling countAndMarkBlack().
 */
#include "analysis/AreaMeasurement.h"
#include "analysis/ColourValue.h"
#include "analysis/Conversion.h"
#include "analysis/Region.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace verimetra;

// Registers RegionBounds so that spans_data() can use it as a data column.
Q_DECLARE_METATYPE(verimetra::RegionBounds)

namespace {

// Opaque black and white with full alpha: the two colours a converted pixel is expected to take.
constexpr QRgb BlackRgb = 0xFF000000u;
constexpr QRgb WhiteRgb = 0xFFFFFFFFu;

// Red goes in the lowest byte, green in the next and blue above it, so (60, 120, 40) packs to 60 +
// 120·256 + 40·65536 = 2652220.
int colourValueOf(int red, int green, int blue)
{
    return red | (green << 8) | (blue << 16);
}

// fill() sets every pixel, so no pixel of the one-colour picture is left undefined.
QImage filled(int width, int height, QRgb rgb)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(rgb);
    return image;
}

// Bounds that reach the right and bottom edges; for a 10 × 8 picture, conversionSpan() turns these
// into columns 0..9 and rows 0..7.
RegionBounds wholePicture(const QImage& image)
{
    return {0, 0, double(image.width()), double(image.height())};
}

} // namespace

class TestConversion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fusedPassEqualsConversionAndCount_data();
    void fusedPassEqualsConversionAndCount();
    void levels_data();
    void levels();
    void blueThirdsAgreeWithLevel();
    void spans_data();
    void spans();
    void regionLeavesOutsideAlone();
    void wholePictureBoundsIncludeEdge();
    void sharedPictureKeepsOriginal();
};

void TestConversion::levels_data()
{
    QTest::addColumn<int>("colourValue");
    QTest::addColumn<int>("level");

    // Each level is red + green + round(blue / 3): white is 255 + 255 + 85 = 595, leaf green is 60
    // + 120 + 13 = 193, and 100,150,200 is 250 + 67 = 317. The blue 1 and blue 2 rows show the
    // rounding: 0.33 rounds to 0 and 0.67 to 1.
    QTest::newRow("white") << colourValueOf(255, 255, 255) << 595;
    QTest::newRow("black") << colourValueOf(0, 0, 0) << 0;
    QTest::newRow("leaf green") << colourValueOf(60, 120, 40) << 193;
    QTest::newRow("at 300") << colourValueOf(150, 150, 0) << 300;
    QTest::newRow("100,150,200") << colourValueOf(100, 150, 200) << 317;
    QTest::newRow("red") << colourValueOf(255, 0, 0) << 255;
    QTest::newRow("blue") << colourValueOf(0, 0, 255) << 85;
    QTest::newRow("yellow") << colourValueOf(255, 255, 0) << 510;
    QTest::newRow("blue 1") << colourValueOf(0, 0, 1) << 0;
    QTest::newRow("blue 2") << colourValueOf(0, 0, 2) << 1;
    // colour::Outside is expected to have the level of white, 595.
    QTest::newRow("outside") << colour::Outside << 595;
}

// The level itself, and that the pass turns a pixel of that level black exactly at
// a threshold equal to it and white one below.
void TestConversion::levels()
{
    QFETCH(int, colourValue);
    QFETCH(int, level);
    QCOMPARE(colourLevel(colourValue), level);
    // Outside is checked for its level only; the pass is not run on it.
    if (colourValue == colour::Outside) {
        return;
    }

    // At a threshold equal to its level the pixel must turn black, because the pass compares level
    // <= threshold.
    QImage atLevel = filled(1, 1, toRgb32(colourValue));
    convertToBlackAndWhite(atLevel, wholePicture(atLevel), level);
    QCOMPARE(atLevel.pixel(0, 0), BlackRgb);

    QImage below = filled(1, 1, toRgb32(colourValue));
    // One below the level (192 for leaf green, -1 for black at level 0), the same pixel must turn
    // white.
    convertToBlackAndWhite(below, wholePicture(below), level - 1);
    QCOMPARE(below.pixel(0, 0), WhiteRgb);
}

// The pass compares in whole numbers; every blue value and every threshold near the
// levels it gives must decide as red + green + round(blue / 3) does.
void TestConversion::blueThirdsAgreeWithLevel()
{
    // Row 0 holds every blue value with red 7 and green 3. Levels run from 10 at blue 0 to 10 + 85
    // = 95 at blue 255, all inside the thresholds 0..100 tried below.
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int blue = 0; blue < 256; ++blue) {
        ramp.setPixel(blue, 0, qRgb(7, 3, blue));
    }
    for (int threshold = 0; threshold <= 100; ++threshold) {
        // A fresh copy for each threshold, because the pass overwrites the pixels it converts.
        QImage image = ramp.copy();
        // Bottom equal to top (0) still covers row 0, and right 255 reaches the last column, as
        // the checks over all 256 columns require.
        convertToBlackAndWhite(image, {0, 0, 255, 0}, threshold);
        for (int blue = 0; blue < 256; ++blue) {
            // The expectation comes from colourLevel() itself, so the pass's whole-number
            // comparison must round each third of blue the same way. Blue 2 gives level 11, which
            // is black at threshold 11 but white at 10.
            const bool black = colourLevel(colourValueOf(7, 3, blue)) <= threshold;
            QCOMPARE(image.pixel(blue, 0), black ? BlackRgb : WhiteRgb);
        }
    }
}

void TestConversion::spans_data()
{
    QTest::addColumn<RegionBounds>("region");
    QTest::addColumn<int>("x0");
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("y0");
    QTest::addColumn<int>("y1");

    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Picture 10 x 8; x1 < x0 means nothing is visited.
    QTest::newRow("whole") << RegionBounds{0, 0, 10, 8} << 0 << 9 << 0 << 7;
    // In the 10 × 8 picture, bounds 1.5..3.2 across and 2.7..4.6 down give columns 1..2 and rows
    // 2..3. A point region at 4.9, 1.2 still gives the single pixel 4, 1.
    QTest::newRow("steps from left") << RegionBounds{1.5, 2.7, 3.2, 4.6} << 1 << 2 << 2 << 3;
    QTest::newRow("single pixel") << RegionBounds{4.9, 1.2, 4.9, 1.2} << 4 << 4 << 1 << 1;
    // A right edge left of the left edge, bounds past the picture, a left edge of minus infinity
    // and a NaN must all give an empty span. Their 0, -1 pairs only flag that case to spans().
    QTest::newRow("reversed") << RegionBounds{5, 0, 4, 8} << 0 << -1 << 0 << -1;
    // Negative left and top edges are cut to column 0 and row 0.
    QTest::newRow("left of picture") << RegionBounds{-5, -3, 2, 1} << 0 << 2 << 0 << 1;
    QTest::newRow("past picture") << RegionBounds{12, 0, 20, 8} << 0 << -1 << 0 << -1;
    // Bounds of ±1e300, or an infinite right edge, must be cut to the picture's last column 9 and
    // last row 7.
    QTest::newRow("huge") << RegionBounds{-1e300, -1e300, 1e300, 1e300} << 0 << 9 << 0 << 7;
    QTest::newRow("infinite right") << RegionBounds{3, 0, inf, 8} << 3 << 9 << 0 << 7;
    QTest::newRow("infinite left") << RegionBounds{-inf, 0, 5, 8} << 0 << -1 << 0 << -1;
    QTest::newRow("nan") << RegionBounds{nan, 0, 5, 8} << 0 << -1 << 0 << -1;
}

void TestConversion::spans()
{
    QFETCH(RegionBounds, region);
    QFETCH(int, x0);
    QFETCH(int, x1);
    QFETCH(int, y0);
    QFETCH(int, y1);
    // The expected spans all assume this 10 × 8 picture size.
    const PixelSpan span = conversionSpan(region, QSize(10, 8));
    // An empty span is only asked to report itself through isEmpty(); its coordinates are not
    // compared.
    if (x1 < x0) {
        QVERIFY(span.isEmpty());
        return;
    }
    QCOMPARE(span.x0, x0);
    QCOMPARE(span.x1, x1);
    QCOMPARE(span.y0, y0);
    QCOMPARE(span.y1, y1);
}

void TestConversion::regionLeavesOutsideAlone()
{
    // Dark has level 193 and light has 317, so at threshold 300 dark turns black and light turns
    // white. Neither is black or white to begin with, so any pixel the pass touches shows as
    // changed.
    const QRgb dark = qRgb(60, 120, 40);
    const QRgb light = qRgb(100, 150, 200);
    QImage image(6, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            image.setPixel(x, y, (x + y) % 2 ? dark : light);
        }
    }
    // The untouched copy that the pixels outside the region are compared against.
    const QImage before = image.copy();
    convertToBlackAndWhite(image, {1.5, 1, 3.2, 2}, 300); // columns 1..2, rows 1..2

    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            // Inside the region, an odd x + y holds dark and so becomes black; an even one holds
            // light and becomes white.
            const QRgb expected = inside ? ((x + y) % 2 ? BlackRgb : WhiteRgb) : before.pixel(x, y);
            QCOMPARE(image.pixel(x, y), expected);
        }
    }
}

void TestConversion::wholePictureBoundsIncludeEdge()
{
    // Leaf green (193) fills the picture and yellow (510) sits in the last column of the last row.
    // At threshold 300 that corner alone must turn white, which shows the pass reached it.
    QImage image = filled(3, 2, qRgb(60, 120, 40));
    image.setPixel(2, 1, qRgb(255, 255, 0));
    convertToBlackAndWhite(image, wholePicture(image), 300);
    // The pass may change pixels, but the size and format must stay as they were.
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            QCOMPARE(image.pixel(x, y), (x == 2 && y == 1) ? WhiteRgb : BlackRgb);
        }
    }
}

// The working picture often shares its pixels with a cached copy: the pass must
// write its own buffer, carry the pixels outside the region over, and leave the
// other holder as it was.
void TestConversion::sharedPictureKeepsOriginal()
{
    // Each pixel's level is 20x + 30y + 30, at most 150, so every pixel in the region turns black
    // at threshold 300.
    QImage original(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            original.setPixel(x, y, qRgb(20 * x, 30 * y, 90));
        }
    }
    const QImage reference = original.copy();
    // Plain assignment shares the pixel buffer with original through Qt's implicit sharing, so the
    // pass must detach before it writes.
    QImage working = original;
    convertToBlackAndWhite(working, {1, 0, 2, 1}, 300);

    QCOMPARE(original, reference);
    // Different buffers show that the detach happened.
    QVERIFY(working.constBits() != original.constBits());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The region {1, 0, 2, 1} covers columns 1..2 and rows 0..1.
            const bool inside = x >= 1 && x <= 2 && y <= 1;
            const QRgb expected = inside ? BlackRgb : reference.pixel(x, y);
            QCOMPARE(working.pixel(x, y), expected);
        }
    }
}

void TestConversion::fusedPassEqualsConversionAndCount_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QSize>("size");
    // The thresholds include values below 0 and above 595, as well as 594, 595 and the neighbours
    // of 300. Each runs on an odd width and on a single pixel.
    for (const int threshold : {-5, 0, 100, 299, 300, 301, 420, 500, 594, 595, 700}) {
        QTest::addRow("%d, odd width", threshold) << threshold << QSize(67, 41);
        QTest::addRow("%d, 1 pixel", threshold) << threshold << QSize(1, 1);
    }
}

// convertCountAndMark() leaves every pixel and the count as the conversion followed by
// the count do, on every level and alpha.
void TestConversion::fusedPassEqualsConversionAndCount()
{
    QFETCH(int, threshold);
    QFETCH(QSize, size);
    QImage picture(size, QImage::Format_RGB32);
    // Linear congruential steps, seeded from the threshold, fill every pixel with a repeatable
    // word, alpha byte included.
    quint32 state = 12345u + quint32(threshold);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = state; // any alpha byte too
        }
    }
    // Every level around the threshold, in the first row.
    for (int x = 0; x < std::min(size.width(), 64); ++x) {
        // Up to 64 pixels of row 0 get colours built from threshold - 32 + x, clamped to 0..595.
        const int level = std::clamp(threshold - 32 + x, 0, 595);
        picture.setPixel(x, 0, qRgb(std::min(level, 255), std::max(0, level - 255 - 85), 0));
    }
    // Both pictures share the same input until a pass writes to them, so the two ways start from
    // the same pixels.
    QImage twoPasses = picture;
    const RegionBounds whole{0, 0, double(size.width()), double(size.height())};
    convertToBlackAndWhite(twoPasses, whole, threshold);
    const std::int64_t counted = countAndMarkBlack(twoPasses, whole);

    QImage fused = picture;
    // countSpan() gives the span for the fused pass, and the fused pass must return the same count
    // as the two separate passes.
    QCOMPARE(convertCountAndMark(fused, countSpan(whole, size), threshold), counted);
    QCOMPARE(fused, twoPasses);
    for (int y = 0; y < size.height(); ++y) {
        // Compares the four stored bytes of every pixel directly, row by row, alpha included.
        QCOMPARE(std::memcmp(fused.constScanLine(y), twoPasses.constScanLine(y),
                             size_t(size.width()) * 4),
                 0);
    }
}

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(TestConversion)
#include "tst_conversion.moc"
