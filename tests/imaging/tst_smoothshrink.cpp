/*
 * Checks SmoothShrink against Qt's own smooth scaling, pixel for pixel, for the two kernels the
 * tests name. matchesQt runs chosen sizes and fills through the one-call shrink. everySmallerSize
 * tries every smaller target of a small noise picture. stripsMatchWhole feeds a source row by row
 * to an object built from the two sizes, then compares the finished result. notMade checks that
 * targets which do not shrink on both sides give no result. Each test picture comes from
 * picture(), which depends only on size and fill, so a failing row fails the same way on every
 * run.
 */
#include "imaging/SmoothShrink.h"

#include <QTest>

#include <cstdint>

using verimetra::ShrinkKernel;
using verimetra::SmoothShrink;

// Registers ShrinkKernel with Qt's meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(ShrinkKernel)

namespace {

// The content of a test picture; each kind makes a different error in the weights or sums show.
enum class Fill
{
    Noise, // every channel of every pixel independent: any wrong weight shows
    White, // the largest sums: a lost top bit or a signed shift shows
    Bands, // hard edges between dark and light, as leaves on paper
};

// Builds a deterministic RGB32 picture of the given size, with every pixel opaque.
QImage picture(QSize size, Fill fill)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed mixes in the size, so pictures of different sizes differ, while one size always
    // gives the same pixels.
    std::uint32_t state = 12345u + std::uint32_t(size.width()) * 31u + std::uint32_t(size.height());
    for (int y = 0; y < size.height(); ++y) {
        // Pixels are written straight into each scan line as QRgb values; RGB32 stores one 32-bit
        // word per pixel.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            switch (fill) {
            case Fill::Noise:
                // One linear congruential step, modulo 2^32 through unsigned wrap-around.
                state = state * 1664525u + 1013904223u;
                // The top 24 bits of the state become red, green and blue; the alpha byte is
                // forced to 0xff, as RGB32 expects.
                line[x] = 0xff000000u | (state >> 8);
                break;
            case Fill::White:
                line[x] = qRgb(255, 255, 255);
                break;
            case Fill::Bands:
                // Blocks 3 pixels wide and 5 high alternate between the two colours: x 0..2, y
                // 0..4 give 0 (dark green), x 3..5 on the same rows give 1 (light).
                line[x] = ((x / 3 + y / 5) % 2) ? qRgb(250, 248, 240) : qRgb(20, 90, 30);
                break;
            }
        }
    }
    return image;
}

// The reference every shrink must equal exactly: Qt's smooth transformation, stretched to the
// target with no kept aspect ratio.
QImage qtScaled(const QImage& source, QSize size)
{
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Adds two rows per case, one for each kernel, named "name, fastest" and "name, portable"; values
// are streamed in the column order of matchesQt_data: source, target, fill, kernel.
void addKernels(const char* name, QSize source, QSize target, Fill fill = Fill::Noise)
{
    for (const ShrinkKernel kernel : {ShrinkKernel::Fastest, ShrinkKernel::Portable}) {
        QTest::addRow("%s, %s", name, kernel == ShrinkKernel::Fastest ? "fastest" : "portable")
            << source << target << fill << kernel;
    }
}

} // namespace

// Each _data slot fills the table that QTest then runs the slot of the same name over, once per
// row.
class TestSmoothShrink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesQt_data();
    void matchesQt();
    void everySmallerSize_data();
    void everySmallerSize();
    void stripsMatchWhole_data();
    void stripsMatchWhole();
    void notMade_data();
    void notMade();
};

void TestSmoothShrink::matchesQt_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<ShrinkKernel>("kernel");

    addKernels("halved", QSize(64, 48), QSize(32, 24));
    addKernels("quartered", QSize(100, 80), QSize(25, 20));
    // A ratio just above 1 on both sides, so each target pixel draws on only one or two source
    // pixels per axis.
    addKernels("one pixel less", QSize(101, 77), QSize(100, 76));
    addKernels("just under half", QSize(99, 61), QSize(50, 31));
    addKernels("primes", QSize(211, 173), QSize(37, 29));
    addKernels("unequal ratios", QSize(120, 90), QSize(17, 83));
    // The whole picture is averaged into a single pixel.
    addKernels("to one pixel", QSize(45, 33), QSize(1, 1));
    addKernels("to one column", QSize(40, 70), QSize(1, 9));
    addKernels("to one row", QSize(70, 40), QSize(9, 1));
    // Height 2 to 1 and width 9 to 4: a whole ratio on one axis and a ratio that is not whole on
    // the other.
    addKernels("two rows into one", QSize(9, 2), QSize(4, 1));
    // Thin strips keep the long side's ratio of a large scan (7016 to 1415 across, 4960 to 1000
    // down) without the cost of a full page.
    addKernels("A4 scan fitted to 1000, across", QSize(7016, 12), QSize(1415, 2));
    addKernels("A4 scan fitted to 1000, down", QSize(12, 4960), QSize(2, 1000));
    addKernels("A4 scan fitted to 3000, across", QSize(7016, 10), QSize(4244, 6));
    addKernels("A4 scan fitted to 3000, down", QSize(10, 4960), QSize(6, 3000));
    addKernels("photo fitted to 1050", QSize(400, 300), QSize(140, 105));
    // Both axes share the ratio: 1240 / 750 and 620 / 375 both give about 1.6533.
    addKernels("ratio 1.6533", QSize(1240, 620), QSize(750, 375));
    addKernels("white, halved", QSize(64, 48), QSize(32, 24), Fill::White);
    addKernels("white, primes", QSize(211, 173), QSize(37, 29), Fill::White);
    // A ratio near 1 on white, where each sum is at its largest.
    addKernels("white, nearly whole", QSize(300, 200), QSize(299, 199), Fill::White);
    addKernels("bands", QSize(300, 200), QSize(113, 71), Fill::Bands);
}

void TestSmoothShrink::matchesQt()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(Fill, fill);
    QFETCH(ShrinkKernel, kernel);

    const QImage original = picture(source, fill);
    const QImage shrunk = SmoothShrink::shrink(original, target, kernel);
    // A null image would mean the shrink refused the sizes, which every row here must not do.
    QVERIFY(!shrunk.isNull());
    QCOMPARE(shrunk.format(), QImage::Format_RGB32);
    QCOMPARE(shrunk.size(), target);
    const QImage expected = qtScaled(original, target);
    // Looks for the first differing pixel so that a failure names its place and both values in
    // hex.
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            if (shrunk.pixel(x, y) != expected.pixel(x, y)) {
                // Each value is printed as 8 hex digits, padded to that width.
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3, Qt %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shrunk.pixel(x, y), 8, 16)
                                     .arg(expected.pixel(x, y), 8, 16)));
            }
        }
    }
    // Compares the whole images too, which also covers the size and the format.
    QCOMPARE(shrunk, expected);
}

void TestSmoothShrink::everySmallerSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<ShrinkKernel>("kernel");

    // A source with an odd, prime-like size gives many ratios that are not whole.
    QTest::newRow("61 x 47, fastest") << QSize(61, 47) << ShrinkKernel::Fastest;
    QTest::newRow("61 x 47, portable") << QSize(61, 47) << ShrinkKernel::Portable;
    // A tall source, for the Fastest kernel only.
    QTest::newRow("23 x 64, fastest") << QSize(23, 64) << ShrinkKernel::Fastest;
}

void TestSmoothShrink::everySmallerSize()
{
    QFETCH(QSize, source);
    QFETCH(ShrinkKernel, kernel);

    // Every ratio a small picture allows, whole and not, in both directions.
    const QImage original = picture(source, Fill::Noise);
    // Every width from 1 to source width minus 1 and every height likewise, so both sides always
    // shrink; 61 x 47 gives 60 x 46 = 2760 targets.
    for (int height = 1; height < source.height(); ++height) {
        for (int width = 1; width < source.width(); ++width) {
            const QSize target(width, height);
            const QImage shrunk = SmoothShrink::shrink(original, target, kernel);
            // On a mismatch the message names the target size.
            QVERIFY2(shrunk == qtScaled(original, target),
                     qPrintable(QStringLiteral("%1 x %2").arg(width).arg(height)));
        }
    }
}

void TestSmoothShrink::stripsMatchWhole_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("strip");

    QTest::newRow("rows one by one") << QSize(90, 70) << QSize(31, 23) << 1;
    QTest::newRow("strips of 16, as decoded") << QSize(300, 211) << QSize(97, 67) << 16;
    // 211 rows in strips of 7 leave a last strip of 1 row (30 × 7 = 210); in strips of 16 the last
    // strip holds 3 rows.
    QTest::newRow("strips of 7, ends mid-row") << QSize(300, 211) << QSize(97, 67) << 7;
    QTest::newRow("one strip") << QSize(120, 50) << QSize(40, 20) << 50;
}

void TestSmoothShrink::stripsMatchWhole()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(int, strip);

    // The rows handed on from a picture of its own stride, as a decoder's may be.
    QImage wide = picture(QSize(source.width() + 5, source.height()), Fill::Noise);
    // The reference picture holds only the left source.width() columns, while the rows handed to
    // addRows keep the wider stride, so addRows must step by bytesPerLine and ignore the 5 extra
    // pixels of each row.
    const QImage original = wide.copy(0, 0, source.width(), source.height());
    // Built from the two sizes alone; the pixels arrive later through addRows.
    SmoothShrink shrink(source, target);
    QVERIFY(shrink.isExact());
    for (int first = 0; first < source.height(); first += strip) {
        // No result may appear until every source row has been given.
        QVERIFY(shrink.result().isNull());
        // The last strip is shorter when the height is not a multiple of the strip.
        const int count = std::min(strip, source.height() - first);
        QVERIFY(shrink.addRows(wide.constScanLine(first), wide.bytesPerLine(), count));
    }
    // After the final row the result must equal Qt's scaling of the unstrided copy.
    QCOMPARE(shrink.result(), qtScaled(original, target));
}

void TestSmoothShrink::notMade_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");

    // Qt interpolates along a side that does not shrink: that is left to Qt.
    QTest::newRow("same size") << QSize(40, 30) << QSize(40, 30);
    QTest::newRow("enlarged") << QSize(40, 30) << QSize(80, 60);
    QTest::newRow("same width") << QSize(40, 30) << QSize(40, 20);
    QTest::newRow("same height") << QSize(40, 30) << QSize(20, 30);
    // Width grows while height shrinks, so one side does not shrink.
    QTest::newRow("wider, lower") << QSize(40, 30) << QSize(50, 20);
    // A target width of 0 is refused too.
    QTest::newRow("empty") << QSize(40, 30) << QSize(0, 10);
}

void TestSmoothShrink::notMade()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);

    // An object built from sizes that do not shrink on both sides is not exact.
    QVERIFY(!SmoothShrink(source, target).isExact());
    // The one-call form, here called without a kernel, gives a null image for the same sizes.
    QVERIFY(SmoothShrink::shrink(picture(source, Fill::Noise), target).isNull());
}

QTEST_GUILESS_MAIN(TestSmoothShrink)
#include "tst_smoothshrink.moc"
