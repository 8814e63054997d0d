// The loupe's view of the loaded picture: which pixels it shows, from pictures of
// every kind the loader gives, and what lies off the picture.

#include "imaging/Magnifier.h"

#include <QTest>

using namespace verimetra;

namespace {

constexpr QRgb Outside = qRgb(128, 128, 128);
constexpr int Side = 21;
constexpr int Middle = Side / 2;

// 40 x 30, every pixel telling where it is.
QImage numbered()
{
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x + y) % 2 ? 255 : 0));
        }
    }
    return image;
}

} // namespace

class TestMagnifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaleMagnifiesAtLeastFourTimes_data();
    void scaleMagnifiesAtLeastFourTimes();
    void viewOfEveryKindOfPicture_data();
    void viewOfEveryKindOfPicture();
    void offThePicture();
};

void TestMagnifier::scaleMagnifiesAtLeastFourTimes_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("scale");
    QTest::newRow("scan reduced to a fifth") << 0.2 << 2;
    QTest::newRow("half") << 0.5 << 2;
    QTest::newRow("three quarters") << 0.75 << 3;
    QTest::newRow("one to one") << 1.0 << 4;
    QTest::newRow("enlarged twice") << 2.0 << 8;
    QTest::newRow("no fit") << 0.0 << 2;
    QTest::newRow("not a number") << qQNaN() << 2;
}

void TestMagnifier::scaleMagnifiesAtLeastFourTimes()
{
    QFETCH(double, ratio);
    QFETCH(int, scale);
    QCOMPARE(loupeScale(ratio), scale);
}

void TestMagnifier::viewOfEveryKindOfPicture_data()
{
    QTest::addColumn<QImage>("loaded");
    const QImage rgb = numbered();
    QTest::newRow("RGB32") << rgb;
    QTest::newRow("ARGB32") << rgb.convertToFormat(QImage::Format_ARGB32);
    QTest::newRow("grey") << rgb.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("indexed") << rgb.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("one bit") << rgb.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    QTest::newRow("RGB888") << rgb.convertToFormat(QImage::Format_RGB888);
}

void TestMagnifier::viewOfEveryKindOfPicture()
{
    QFETCH(QImage, loaded);
    const int scale = 3;
    const QPointF centre(20.4, 12.9);
    const QImage view = magnifiedView(loaded, centre, scale, QSize(Side, Side), Outside);
    QCOMPARE(view.size(), QSize(Side, Side));
    QCOMPARE(view.format(), QImage::Format_RGB32);
    // The middle pixel shows the loaded pixel that holds the centre; a step of
    // `scale` view pixels is one loaded pixel.
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const QRgb expected = loaded.pixel(20 + dx, 12 + dy) | 0xFF000000u;
            QCOMPARE(view.pixel(Middle + dx * scale, Middle + dy * scale), expected);
        }
    }
}

void TestMagnifier::offThePicture()
{
    const QImage loaded = numbered();
    // At the top left corner: what lies left of and above the picture is `outside`.
    const QImage corner = magnifiedView(loaded, QPointF(0.5, 0.5), 4, QSize(Side, Side), Outside);
    QCOMPARE(corner.pixel(Middle, Middle), loaded.pixel(0, 0));
    QCOMPARE(corner.pixel(Middle - 4, Middle), Outside);
    QCOMPARE(corner.pixel(Middle, Middle - 4), Outside);
    QCOMPARE(corner.pixel(Middle + 4, Middle + 4), loaded.pixel(1, 1));
    // Wholly off the picture, far off, or no picture at all: all `outside`.
    for (const QImage& picture : {loaded, QImage()}) {
        for (const QPointF centre : {QPointF(-50, 10), QPointF(1e12, 1e12), QPointF(qQNaN(), 3)}) {
            const QImage off = magnifiedView(picture, centre, 2, QSize(Side, Side), Outside);
            QCOMPARE(off.size(), QSize(Side, Side));
            QCOMPARE(off.pixel(0, 0), Outside);
            QCOMPARE(off.pixel(Middle, Middle), Outside);
            QCOMPARE(off.pixel(Side - 1, Side - 1), Outside);
        }
    }
}

QTEST_GUILESS_MAIN(TestMagnifier)
#include "tst_magnifier.moc"
