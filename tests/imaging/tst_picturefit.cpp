/*
 * Checks computeFit, which sizes a loaded picture to a client height and rejects sizes that round
 * to nothing or pass its limits, and FitCache, whose scaled() must match a fresh smooth RGB32
 * scale of the loaded picture. The cache tests also pin down sharing: a repeated request hands out
 * the same pixel data, a same-size request hands back the loaded picture's own data, and keep()
 * seeds a fit made elsewhere. Changes of picture or size, and clear(), must each give a fit made
 * anew.
 */
#include "imaging/PictureFit.h"

#include <QTest>

using verimetra::computeFit;
using verimetra::FitCache;
using verimetra::PictureFit;

namespace {

// A picture whose every pixel differs from its neighbours, so that any change in
// resampling shows.
QImage pattern(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    // Drawn in RGB32 first and converted only at the end, so every format gets the same pattern
    // reduced to what that format can hold.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y) & 255));
        }
    }
    return image.convertToFormat(format);
}

// The reference for every cache result: converting to RGB32 before the smooth scale means grey
// sources are compared in the same RGB32 format the cache must return.
QImage freshScale(const QImage& loaded, QSize size)
{
    return loaded.convertToFormat(QImage::Format_RGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

class TestPictureFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fit_data();
    void fit();
    void invalidFit_data();
    void invalidFit();
    void cacheMatchesFreshScale_data();
    void cacheMatchesFreshScale();
    void cacheShrinkAveragesPixels();
    void cacheRepeatIsShared();
    void cacheSeesChangedPictureAndSize();
    void cacheSameSizeSharesLoadedPicture();
    void cacheKeepsFitMadeElsewhere();
};

void TestPictureFit::fit_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<QSize>("loaded");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");

    // The width is the loaded width times the ratio, rounded half to even: 3 x 1.5 = 4.5 goes to
    // 4, 5 x 2.5 = 12.5 to 12, 7 x 2.5 = 17.5 to 18; the height is the client height.
    QTest::newRow("3x2 in 3, width 4.5 to even") << 3 << QSize(3, 2) << 1.5 << 4.0 << 3.0;
    // The expected ratio is the float quotient widened to double, so computeFit's ratio must carry
    // float precision; 1200 times it still rounds to 800.
    QTest::newRow("1200x900 in 600")
        << 600 << QSize(1200, 900) << double(600.0f / 900.0f) << 800.0 << 600.0;
    QTest::newRow("enlarged 5x2 in 5, width 12.5 to even")
        << 5 << QSize(5, 2) << 2.5 << 12.0 << 5.0;
    QTest::newRow("enlarged 7x2 in 5, width 17.5 to even")
        << 5 << QSize(7, 2) << 2.5 << 18.0 << 5.0;
    QTest::newRow("same height") << 750 << QSize(1000, 750) << 1.0 << 1000.0 << 750.0;
    // 823 x 700/1169 is about 492.8, which rounds to 493.
    QTest::newRow("scan 823x1169 in 700")
        << 700 << QSize(823, 1169) << double(700.0f / 1169.0f) << 493.0 << 700.0;
    // 15811 squared is 249,987,721 pixels, which must still be accepted; the 20000 row below,
    // 40000 x 20000, must not.
    QTest::newRow("at the pixel limit") << 15811 << QSize(1, 1) << 15811.0 << 15811.0 << 15811.0;
}

void TestPictureFit::fit()
{
    QFETCH(int, clientHeight);
    QFETCH(QSize, loaded);
    QFETCH(double, ratio);
    QFETCH(double, width);
    QFETCH(double, height);

    const PictureFit fit = computeFit(clientHeight, loaded);
    QVERIFY(fit.isValid());
    QCOMPARE(fit.ratio, ratio);
    QCOMPARE(fit.width, width);
    QCOMPARE(fit.height, height);
}

void TestPictureFit::invalidFit_data()
{
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<QSize>("loaded");

    QTest::newRow("zero height") << 600 << QSize(100, 0);
    QTest::newRow("zero width") << 600 << QSize(0, 100);
    QTest::newRow("zero client height") << 0 << QSize(100, 100);
    QTest::newRow("negative client height") << -5 << QSize(100, 100);
    // Ratio 10/1000 gives a width of 0.01, which rounds to 0.
    QTest::newRow("width rounds to nothing") << 10 << QSize(1, 1000);
    QTest::newRow("taller than 65535") << 65536 << QSize(1, 100);
    // Ratio 100/100 leaves the width at 70000.
    QTest::newRow("wider than 65535") << 100 << QSize(70000, 100);
    QTest::newRow("more pixels than the limit") << 20000 << QSize(2, 1);
}

void TestPictureFit::invalidFit()
{
    QFETCH(int, clientHeight);
    QFETCH(QSize, loaded);

    const PictureFit fit = computeFit(clientHeight, loaded);
    QVERIFY(!fit.isValid());
    // An invalid fit reports zero size rather than the size it would have had.
    QCOMPARE(fit.width, 0.0);
    QCOMPARE(fit.height, 0.0);
}

void TestPictureFit::cacheMatchesFreshScale_data()
{
    QTest::addColumn<QImage>("loaded");
    QTest::addColumn<QSize>("size");

    QTest::newRow("shrink") << pattern(90, 60) << QSize(31, 20);
    QTest::newRow("enlarge") << pattern(9, 6) << QSize(40, 27);
    QTest::newRow("unequal factors") << pattern(50, 50) << QSize(17, 43);
    QTest::newRow("grey source") << pattern(40, 30, QImage::Format_Grayscale8) << QSize(16, 12);
    QTest::newRow("same size") << pattern(12, 8) << QSize(12, 8);
    QTest::newRow("same size, grey") << pattern(12, 8, QImage::Format_Grayscale8) << QSize(12, 8);
}

void TestPictureFit::cacheMatchesFreshScale()
{
    QFETCH(QImage, loaded);
    QFETCH(QSize, size);

    // A new cache per row, so the first call meets an empty cache and the second repeats the same
    // request, which must give the same pixels.
    FitCache cache;
    const QImage expected = freshScale(loaded, size);
    const QImage first = cache.scaled(loaded, size);
    QCOMPARE(first.format(), QImage::Format_RGB32);
    QCOMPARE(first.size(), size);
    QCOMPARE(first, expected);
    QCOMPARE(cache.scaled(loaded, size), expected);
}

void TestPictureFit::cacheShrinkAveragesPixels()
{
    // A fine black-and-white checkerboard shrunk four times must turn grey, not keep
    // one of its two colours as a nearest-pixel pick would.
    QImage board(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    FitCache cache;
    // Each of the 2 x 2 output pixels covers a 4 x 4 block of eight black and eight white pixels,
    // so an average lands near 127; the window 100 to 156 leaves room for the filter's weighting.
    const QImage small = cache.scaled(board, QSize(2, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const int grey = qGreen(small.pixel(x, y));
            QVERIFY2(grey > 100 && grey < 156, qPrintable(QString::number(grey)));
        }
    }
}

void TestPictureFit::cacheRepeatIsShared()
{
    const QImage loaded = pattern(80, 60);
    const QSize size(30, 22);
    FitCache cache;
    QImage first = cache.scaled(loaded, size);
    const QImage second = cache.scaled(loaded, size);
    // The same cache key and the same bits mean the second call hands out the data already given
    // to the first, not a copy.
    QCOMPARE(second.cacheKey(), first.cacheKey());
    QCOMPARE(second.constBits(), first.constBits());

    // Painting on what was handed out must not reach the kept fit.
    first.fill(Qt::black);
    // Qt's implicit sharing copies on write, so fill() on the handed-out image must detach it and
    // leave the cache's fit as freshly scaled.
    QCOMPARE(cache.scaled(loaded, size), freshScale(loaded, size));
}

void TestPictureFit::cacheSeesChangedPictureAndSize()
{
    QImage loaded = pattern(60, 40);
    FitCache cache;
    const QImage before = cache.scaled(loaded, QSize(30, 20));

    // The picture keeps its size while its pixels change, so the cache must notice a change of
    // content, not only of size.
    loaded.fill(Qt::white);
    const QImage afterChange = cache.scaled(loaded, QSize(30, 20));
    QCOMPARE(afterChange, freshScale(loaded, QSize(30, 20)));
    QVERIFY(afterChange != before);

    const QImage otherSize = cache.scaled(loaded, QSize(45, 30));
    QCOMPARE(otherSize.size(), QSize(45, 30));

    // The same size as the loaded picture but with different pixels.
    const QImage other = pattern(60, 40).mirrored();
    QCOMPARE(cache.scaled(other, QSize(45, 30)), freshScale(other, QSize(45, 30)));

    // After clear() the same request must still give the fresh scale.
    cache.clear();
    QCOMPARE(cache.scaled(other, QSize(45, 30)), freshScale(other, QSize(45, 30)));
}

void TestPictureFit::cacheSameSizeSharesLoadedPicture()
{
    const QImage loaded = pattern(25, 15);
    FitCache cache;
    const QImage result = cache.scaled(loaded, loaded.size());
    // Same size and already RGB32: the result must share the loaded picture's own bits.
    QCOMPARE(result.constBits(), loaded.constBits());
}

void TestPictureFit::cacheKeepsFitMadeElsewhere()
{
    const QImage loaded = pattern(60, 40);
    const QImage made = freshScale(loaded, QSize(30, 20));
    FitCache cache;
    cache.keep(loaded, made);
    // Asked for at its size, the kept fit itself; at another size, or for another
    // picture, a fit made anew.
    QCOMPARE(cache.scaled(loaded, QSize(30, 20)).constBits(), made.constBits());
    QCOMPARE(cache.scaled(loaded, QSize(45, 30)), freshScale(loaded, QSize(45, 30)));
    // keep() is called again before asking for another picture, so a mismatch below comes from the
    // picture differing, not from the other size just requested.
    cache.keep(loaded, made);
    const QImage other = loaded.mirrored();
    QCOMPARE(cache.scaled(other, QSize(30, 20)), freshScale(other, QSize(30, 20)));

    // Nothing made: nothing kept, the fit made as ever.
    FitCache empty;
    // A null image given to keep() must not be handed out later; the request still yields the
    // fresh 30 x 20 scale.
    empty.keep(loaded, QImage());
    QCOMPARE(empty.scaled(loaded, QSize(30, 20)), made);
}

QTEST_GUILESS_MAIN(TestPictureFit)
#include "tst_picturefit.moc"
