// The suggested threshold: the level histogram, Otsu's level, and the area it gives
// on anti-aliased leaves.

#include "analysis/AreaMeasurement.h"
#include "analysis/ColourValue.h"
#include "analysis/Conversion.h"
#include "analysis/ThresholdSuggestion.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace verimetra;

namespace {

using LevelCounts = QList<QPair<int, int>>; // level, count

constexpr QRgb LeafColour = qRgb(60, 120, 40);
constexpr QRgb Paper = qRgb(250, 250, 246);

// An ellipse of semi-axes a and b around (cx, cy), each pixel the leaf's colour mixed
// with the paper's by how much of it the ellipse covers (16 x 16 samples a pixel), as
// a scanner's optics and a camera's demosaicing leave an edge.
void paintEllipse(QImage& image, double cx, double cy, double a, double b, QRgb colour = LeafColour)
{
    constexpr int Samples = 16;
    const int x0 = std::max(0, int(cx - a) - 1);
    const int x1 = std::min(image.width() - 1, int(cx + a) + 1);
    const int y0 = std::max(0, int(cy - b) - 1);
    const int y1 = std::min(image.height() - 1, int(cy + b) + 1);
    for (int y = y0; y <= y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = x0; x <= x1; ++x) {
            int inside = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    const double px = (x + (sx + 0.5) / Samples - cx) / a;
                    const double py = (y + (sy + 0.5) / Samples - cy) / b;
                    inside += px * px + py * py <= 1 ? 1 : 0;
                }
            }
            const double c = double(inside) / (Samples * Samples);
            const QRgb under = row[x];
            auto mix = [c](int leaf, int paper) {
                return int(std::lround(c * leaf + (1 - c) * paper));
            };
            row[x] = qRgb(mix(qRed(colour), qRed(under)), mix(qGreen(colour), qGreen(under)),
                          mix(qBlue(colour), qBlue(under)));
        }
    }
}

PixelSpan wholeOf(const QImage& image)
{
    return PixelSpan{0, 0, image.width() - 1, image.height() - 1};
}

} // namespace

class TestThresholdSuggestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void histogramCountsEachPixelsLevel_data();
    void histogramCountsEachPixelsLevel();
    void histogramCoversOnlyTheSpan();
    void otsuLevel_data();
    void otsuLevel();
    void antiAliasedLeavesMeasureTrue_data();
    void antiAliasedLeavesMeasureTrue();
};

void TestThresholdSuggestion::histogramCountsEachPixelsLevel_data()
{
    QTest::addColumn<QSize>("size");
    // Rows that end the unrolled part at each place, a row longer than the chunk of
    // levels worked out at once, and a picture large enough to be counted in two bands.
    for (int width : {1, 3, 7, 8, 9, 17}) {
        QTest::addRow("%d x 9", width) << QSize(width, 9);
    }
    QTest::newRow("a row of 5000") << QSize(5000, 3);
    QTest::newRow("two bands") << QSize(1500, 1501);
}

void TestThresholdSuggestion::histogramCountsEachPixelsLevel()
{
    QFETCH(QSize, size);
    // Every colour's level as the conversion computes it.
    QRandomGenerator random(7);
    QImage image(size, QImage::Format_RGB32);
    LevelHistogram expected{};
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
            ++expected[size_t(colourLevel(toColourValue(row[x])))];
        }
    }
    QCOMPARE(levelHistogram(image, wholeOf(image)), expected);
}

void TestThresholdSuggestion::histogramCoversOnlyTheSpan()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(2, 3, qRgb(0, 0, 0));
    image.setPixel(9, 9, qRgb(0, 0, 0)); // outside the span
    const LevelHistogram histogram = levelHistogram(image, PixelSpan{1, 1, 5, 5});
    QCOMPARE(histogram[0], quint64(1));
    QCOMPARE(histogram[595], quint64(24));
    QCOMPARE(levelHistogram(image, PixelSpan{}), LevelHistogram{});
}

void TestThresholdSuggestion::otsuLevel_data()
{
    QTest::addColumn<LevelCounts>("levels");
    QTest::addColumn<int>("expected");
    // Two plain levels: the middle, whatever their sizes.
    QTest::newRow("two levels, equal") << LevelCounts{{200, 50}, {590, 50}} << 395;
    QTest::newRow("two levels, few leaf pixels") << LevelCounts{{200, 3}, {590, 5000}} << 395;
    // Spread modes: the middle between their peaks, whatever their sizes and widths.
    QTest::newRow("two spread modes")
        << LevelCounts{{190, 10}, {200, 20}, {210, 10}, {570, 10}, {580, 20}, {590, 10}} << 390;
    QTest::newRow("a small wide mode against a large narrow one")
        << LevelCounts{{150, 1}, {170, 2}, {200, 5}, {230, 2}, {250, 1}, {580, 10000}} << 390;
    QTest::newRow("empty") << LevelCounts{} << ThresholdStart;
    QTest::newRow("one level") << LevelCounts{{350, 1000}} << ThresholdStart;
    // Outside the spinner's range: clamped to it.
    QTest::newRow("below the range") << LevelCounts{{0, 10}, {60, 10}} << ThresholdMinimum;
    QTest::newRow("above the range") << LevelCounts{{560, 10}, {595, 10}} << ThresholdMaximum;
}

void TestThresholdSuggestion::otsuLevel()
{
    QFETCH(LevelCounts, levels);
    QFETCH(int, expected);
    LevelHistogram histogram{};
    for (const auto& [level, count] : levels) {
        histogram[size_t(level)] += quint64(count);
    }
    QCOMPARE(otsuThreshold(histogram), expected);
}

void TestThresholdSuggestion::antiAliasedLeavesMeasureTrue_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("leaves"); // across the page
    // Large leaves on little paper, and small ones on much paper: Otsu's level must
    // not drift with the share of leaf in the region.
    QTest::newRow("large leaves") << 180.0 << 90.0 << 2;
    QTest::newRow("medium leaves") << 60.3 << 25.7 << 5;
    QTest::newRow("small leaves") << 20.4 << 9.1 << 8;
}

void TestThresholdSuggestion::antiAliasedLeavesMeasureTrue()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, leaves);
    // An A4 page at 100 dpi, the leaves off the pixel grid.
    QImage page(827, 1169, QImage::Format_RGB32);
    page.fill(Paper);
    double trueArea = 0;
    const double stepX = page.width() / double(leaves);
    for (int i = 0; i < leaves; ++i) {
        for (int j = 0; j < 2; ++j) {
            paintEllipse(page, stepX * (i + 0.5) + 0.37 * j, 300 + 500 * j + 0.21 * i, a, b);
            trueArea += std::numbers::pi * a * b;
        }
    }
    const int threshold = suggestThreshold(page, wholeOf(page)).value();
    convertToBlackAndWhite(page, RegionBounds{0, 0, double(page.width()), double(page.height())},
                           threshold);
    const qint64 counted = countAndMarkBlack(
        page, RegionBounds{0, 0, double(page.width() - 1), double(page.height() - 1)});
    QVERIFY2(std::abs(counted - trueArea) / trueArea < 0.001,
             qPrintable(QStringLiteral("threshold %1: %2 pixels counted, %3 true")
                            .arg(threshold)
                            .arg(counted)
                            .arg(trueArea)));
    // What the fixed start threshold gives, for contrast: low by the edge's share.
    QVERIFY(threshold > ThresholdStart);
}

QTEST_GUILESS_MAIN(TestThresholdSuggestion)
#include "tst_thresholdsuggestion.moc"
