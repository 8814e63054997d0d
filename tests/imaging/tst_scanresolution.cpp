// The resolution a scan's file records: JPEG (JFIF and EXIF), PNG, TIFF, BMP and
// WebP, what records none, and damaged headers; and whether a camera took it.

#include "CameraExif.h"
#include "imaging/ImageLoader.h"
#include "imaging/ScanResolution.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace verimetra;
using namespace testsupport;

namespace {

QImage page(int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The file Qt's writer makes of a picture with `dpiX` x `dpiY` (rounded to whole
// dots per metre, as QImage keeps them).
QByteArray written(const char* format, double dpiX, double dpiY)
{
    QImage image = page();
    image.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        qWarning("could not write a %s: %s", format, qPrintable(writer.errorString()));
    }
    return bytes;
}

// A JPEG whose JFIF segment says `units` (0 none, 1 inch, 2 cm) with densities x, y.
QByteArray withJfif(int units, int x, int y)
{
    QByteArray jpeg = written("JPEG", 72, 72);
    const qsizetype app0 = jpeg.indexOf(QByteArray("JFIF\0", 5));
    if (app0 < 0) {
        qWarning("Qt's JPEG has no JFIF segment");
        return jpeg;
    }
    jpeg[app0 + 7] = char(units);
    qToBigEndian<quint16>(quint16(x), jpeg.data() + app0 + 8);
    qToBigEndian<quint16>(quint16(y), jpeg.data() + app0 + 10);
    return jpeg;
}

// An EXIF segment (big-endian) holding XResolution, YResolution and ResolutionUnit,
// and an Orientation when `orientation` is not 0.
QByteArray exifSegment(quint32 xNum, quint32 xDen, quint32 yNum, quint32 yDen, int unit,
                       int orientation = 0)
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    const int entries = orientation ? 4 : 3;
    const int valuesAt = 8 + 2 + 12 * entries + 4;
    QByteArray ifd;
    auto u16 = [](QByteArray& out, quint32 v) { out.append(char(v >> 8)).append(char(v)); };
    auto u32 = [&u16](QByteArray& out, quint32 v) {
        u16(out, v >> 16);
        u16(out, v & 0xFFFF);
    };
    u16(ifd, quint32(entries));
    if (orientation) {
        u16(ifd, 274), u16(ifd, 3), u32(ifd, 1), u16(ifd, quint32(orientation)), u16(ifd, 0);
    }
    u16(ifd, 282), u16(ifd, 5), u32(ifd, 1), u32(ifd, quint32(valuesAt));
    u16(ifd, 283), u16(ifd, 5), u32(ifd, 1), u32(ifd, quint32(valuesAt + 8));
    u16(ifd, 296), u16(ifd, 3), u32(ifd, 1), u16(ifd, quint32(unit)), u16(ifd, 0);
    u32(ifd, 0); // no next directory
    u32(ifd, xNum), u32(ifd, xDen), u32(ifd, yNum), u32(ifd, yDen);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff + ifd;
    QByteArray segment("\xFF\xE1", 2);
    u16(segment, quint32(body.size() + 2));
    return segment + body;
}

// A JPEG of `image` with no JFIF density (units 0) and `exif` right after its start.
QByteArray withExif(const QByteArray& exif, const QImage& image = page())
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    const qsizetype app0 = jpeg.indexOf(QByteArray("JFIF\0", 5));
    jpeg[app0 + 7] = 0; // an aspect ratio only
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// A PNG with its pHYs chunk's values replaced.
QByteArray withPhys(quint32 x, quint32 y, int unit)
{
    QByteArray png = written("PNG", 96, 96);
    const qsizetype phys = png.indexOf("pHYs");
    if (phys < 0) {
        qWarning("Qt's PNG has no pHYs chunk");
        return png;
    }
    qToBigEndian<quint32>(x, png.data() + phys + 4);
    qToBigEndian<quint32>(y, png.data() + phys + 8);
    png[phys + 12] = char(unit);
    return png; // the chunk's CRC is not checked for this
}

// A BMP with its pixels per metre across and down replaced.
QByteArray withBmpDensity(qint32 x, qint32 y)
{
    QByteArray bmp = written("BMP", 96, 96);
    qToLittleEndian<qint32>(x, bmp.data() + 38);
    qToLittleEndian<qint32>(y, bmp.data() + 42);
    return bmp;
}

// A WebP of a white page with an EXIF chunk (`exif`: a TIFF header and directory,
// "Exif\0\0" first as some writers put it) before its picture chunk.
QByteArray webpWithExif(const QByteArray& exif)
{
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    page().save(&buffer, "WEBP");
    QByteArray chunk("EXIF");
    QByteArray size(4, 0);
    qToLittleEndian<quint32>(quint32(exif.size()), size.data());
    chunk += size + exif;
    if (exif.size() % 2) {
        chunk += '\0';
    }
    // A plain WebP holds its picture chunk right after the 12-byte RIFF header; the
    // reader of resolutions does not need the extended header that would announce it.
    QByteArray out = webp.left(12) + chunk + webp.mid(12);
    qToLittleEndian<quint32>(quint32(out.size() - 8), out.data() + 4);
    return out;
}

ScanResolution read(const QByteArray& bytes)
{
    return readScanResolution(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

} // namespace

class TestScanResolution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheRecordedResolution_data();
    void readsTheRecordedResolution();
    void tellsACameraFromAScanner_data();
    void tellsACameraFromAScanner();
    void cutOffHeadersNeverReadOutside();
    void loadedPictureCarriesItTurned();
};

void TestScanResolution::readsTheRecordedResolution_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("dpiX"); // 0: none recorded
    QTest::addColumn<double>("dpiY");

    QTest::newRow("JPEG, JFIF in inches") << written("JPEG", 300, 300) << 300.0 << 300.0;
    QTest::newRow("JPEG, JFIF in centimetres") << withJfif(2, 118, 118) << 299.72 << 299.72;
    QTest::newRow("JPEG, JFIF aspect ratio only") << withJfif(0, 1, 1) << 0.0 << 0.0;
    QTest::newRow("JPEG, JFIF of 0 dpi") << withJfif(1, 0, 0) << 0.0 << 0.0;
    QTest::newRow("JPEG, EXIF in inches")
        << withExif(exifSegment(600, 1, 600, 1, 2)) << 600.0 << 600.0;
    QTest::newRow("JPEG, EXIF in centimetres, as a fraction")
        << withExif(exifSegment(2362, 20, 2362, 20, 3)) << 299.974 << 299.974;
    QTest::newRow("JPEG, EXIF without a unit")
        << withExif(exifSegment(300, 1, 300, 1, 1)) << 0.0 << 0.0;
    QTest::newRow("JPEG, EXIF dividing by 0")
        << withExif(exifSegment(300, 0, 300, 0, 2)) << 0.0 << 0.0;
    // pHYs keeps whole dots per metre: 300 dpi is kept as 11811 and read as 300.
    QTest::newRow("PNG, 300 dpi") << written("PNG", 300, 300) << 300.0 << 300.0;
    QTest::newRow("PNG, 1200 dpi") << written("PNG", 1200, 1200) << 1200.0 << 1200.0;
    QTest::newRow("PNG, no whole number of dpi") << withPhys(10000, 10000, 1) << 254.0 << 254.0;
    QTest::newRow("PNG, 11800 dots a metre") << withPhys(11800, 11800, 1) << 299.72 << 299.72;
    QTest::newRow("PNG, across and down differ") << withPhys(11811, 23622, 1) << 300.0 << 600.0;
    QTest::newRow("PNG, aspect ratio only") << withPhys(11811, 11811, 0) << 0.0 << 0.0;
    QTest::newRow("PNG, absurdly fine") << withPhys(4000000000u, 4000000000u, 1) << 0.0 << 0.0;
    QTest::newRow("TIFF") << written("TIFF", 300, 300) << 300.0 << 300.0;
    QTest::newRow("BMP, 300 dpi") << written("BMP", 300, 300) << 300.0 << 300.0;
    QTest::newRow("BMP, none recorded") << withBmpDensity(0, 0) << 0.0 << 0.0;
    QTest::newRow("BMP, negative") << withBmpDensity(-11811, 11811) << 0.0 << 0.0;
    // An EXIF chunk as written after "Exif\0\0" in a JPEG, and as a bare TIFF header.
    const QByteArray exif = exifSegment(600, 1, 600, 1, 2).mid(4);
    QTest::newRow("WebP, EXIF") << webpWithExif(exif) << 600.0 << 600.0;
    QTest::newRow("WebP, bare EXIF") << webpWithExif(exif.mid(6)) << 600.0 << 600.0;
    QTest::newRow("WebP without EXIF") << written("WEBP", 300, 300) << 0.0 << 0.0;
    QTest::newRow("not an image") << QByteArray("hello") << 0.0 << 0.0;
    QTest::newRow("empty") << QByteArray() << 0.0 << 0.0;
}

void TestScanResolution::readsTheRecordedResolution()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, dpiX);
    QFETCH(double, dpiY);
    const ScanResolution resolution = read(bytes);
    QCOMPARE(resolution.isKnown(), dpiX > 0);
    QVERIFY2(std::abs(resolution.dpiX - dpiX) < 1e-3 && std::abs(resolution.dpiY - dpiY) < 1e-3,
             qPrintable(QStringLiteral("%1 x %2 dpi").arg(resolution.dpiX).arg(resolution.dpiY)));
    QCOMPARE(resolution.isSquare(), dpiX > 0 && dpiX == dpiY);
}

void TestScanResolution::tellsACameraFromAScanner_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("dpi"); // 0: none recorded
    QTest::addColumn<bool>("fromCamera");

    const ExifWriter be(true);
    const ExifWriter le(false);
    const QByteArray jpeg72 = written("JPEG", 72, 72);
    const QByteArray png72 = written("PNG", 72, 72);
    QTest::newRow("JPEG from a phone") << jpegWithExif(jpeg72, phoneExif()) << 72.0 << true;
    QTest::newRow("JPEG from a phone, little-endian EXIF")
        << jpegWithExif(jpeg72, phoneExif(false)) << 72.0 << true;
    QTest::newRow("JPEG from a phone, EXIF after the JFIF segment")
        << jpegWithExif(jpeg72.left(2), phoneExif()).insert(2, jpeg72.mid(2, 18)) + jpeg72.mid(20)
        << 72.0 << true;
    // What a flatbed scanner writes (a CanoScan LiDE 200 through Apple Image Capture):
    // a make and model, and no exposure.
    QTest::newRow("JPEG from a scanner, with its make and model")
        << jpegWithExif(written("JPEG", 100, 100), scannerExif()) << 100.0 << false;
    QTest::newRow("JPEG, a focal length in the first directory")
        << jpegWithExif(jpeg72, le.tiff(seventyTwoDpi(le) << le.rational(0x920A, 50, 1))) << 72.0
        << true;
    QTest::newRow("JPEG, an ISO speed alone")
        << jpegWithExif(jpeg72, be.tiff(seventyTwoDpi(be), {be.shortTag(0x8827, 400)})) << 72.0
        << true;
    QTest::newRow("JPEG, the EXIF directory without exposure")
        << jpegWithExif(jpeg72, be.tiff(seventyTwoDpi(be), {be.shortTag(0xA001, 1)})) << 72.0
        << false;
    QTest::newRow("JPEG, the EXIF directory past the end")
        << jpegWithExif(jpeg72, be.tiff(seventyTwoDpi(be), {}, 0xFFFFFF00u)) << 72.0 << false;
    QTest::newRow("JPEG, the EXIF directory pointing back at the first")
        << jpegWithExif(jpeg72, be.tiff(seventyTwoDpi(be), {}, 8)) << 72.0 << false;
    QTest::newRow("JPEG without EXIF") << jpeg72 << 72.0 << false;
    QTest::newRow("JPEG, the phone's EXIF only, no JFIF density")
        << jpegWithExif(withJfif(0, 1, 1), phoneExif()) << 72.0 << true;
    QTest::newRow("TIFF from a camera") << phoneExif(false) << 72.0 << true;
    QTest::newRow("TIFF from a scanner") << scannerExif(false) << 100.0 << false;
    QTest::newRow("WebP from a phone")
        << webpWithExif(QByteArray("Exif\0\0", 6) + phoneExif(false)) << 72.0 << true;
    QTest::newRow("PNG from a phone, eXIf before the pixels")
        << pngWithExif(png72, phoneExif(), false) << 72.0 << true;
    QTest::newRow("PNG from a phone, eXIf after the pixels")
        << pngWithExif(png72, phoneExif(), true) << 72.0 << true;
    QTest::newRow("PNG, a scanner's eXIf")
        << pngWithExif(written("PNG", 300, 300), scannerExif(), false) << 300.0 << false;
    QTest::newRow("PNG from a phone, no pHYs")
        << pngWithExif(withPhys(0, 0, 0), phoneExif(), false) << 0.0 << true;
}

void TestScanResolution::tellsACameraFromAScanner()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, dpi);
    QFETCH(bool, fromCamera);
    const ScanResolution resolution = read(bytes);
    QCOMPARE(resolution.fromCamera, fromCamera);
    QVERIFY2(std::abs(resolution.dpiX - dpi) < 1e-3 && std::abs(resolution.dpiY - dpi) < 1e-3,
             qPrintable(QStringLiteral("%1 x %2 dpi").arg(resolution.dpiX).arg(resolution.dpiY)));
    // Only a scanner's resolution is a scale.
    QCOMPARE(resolution.isScale(), dpi > 0 && !fromCamera);
}

void TestScanResolution::cutOffHeadersNeverReadOutside()
{
    // Every prefix of each kind of file: a resolution or none, never a read past the
    // end (the sanitizers' build would tell). Phones' EXIF is in the first 400 bytes.
    for (const QByteArray& whole :
         {written("JPEG", 300, 300), withExif(exifSegment(600, 1, 600, 1, 2)),
          written("PNG", 300, 300), written("TIFF", 300, 300), written("BMP", 300, 300),
          webpWithExif(exifSegment(600, 1, 600, 1, 2).mid(4)),
          jpegWithExif(written("JPEG", 300, 300), phoneExif()),
          pngWithExif(written("PNG", 300, 300), phoneExif(false), false)}) {
        for (qsizetype n = 0; n < std::min<qsizetype>(whole.size(), 400); ++n) {
            const QByteArray cut(whole.constData(), n); // a copy of exactly n bytes
            const ScanResolution resolution = read(cut);
            QVERIFY(!resolution.isKnown() || resolution.dpiX == 300 || resolution.dpiX == 600 ||
                    resolution.dpiX == 72); // the phone's EXIF, once the JFIF is cut off
        }
    }
}

void TestScanResolution::loadedPictureCarriesItTurned()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Orientation 6: the stored picture is turned a quarter to stand upright, and the
    // resolution across becomes the one down.
    const QByteArray jpeg = withExif(exifSegment(300, 1, 600, 1, 2, 6), page(40, 30));
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    const Result<LoadedImage> loaded = loadImage(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    QCOMPARE(loaded.value().picture.size(), QSize(30, 40));
    QCOMPARE(loaded.value().resolution.dpiX, 600.0);
    QCOMPARE(loaded.value().resolution.dpiY, 300.0);
    QVERIFY(!loaded.value().resolution.fromCamera);

    // A phone's turned photograph is still a camera's.
    const ExifWriter w(true);
    QList<ExifTag> first = seventyTwoDpi(w);
    first.prepend(w.shortTag(274, 6));
    const QString phone = dir.filePath(QStringLiteral("phone.jpg"));
    QFile photo(phone);
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write(jpegWithExif(written("JPEG", 72, 72), w.tiff(first, {w.rational(0x829A, 1, 60)})));
    photo.close();
    const Result<LoadedImage> turned = loadImage(phone);
    QVERIFY2(turned.ok(), qPrintable(turned.error()));
    QCOMPARE(turned.value().picture.size(), QSize(30, 40));
    QVERIFY(turned.value().resolution.fromCamera);
}

QTEST_GUILESS_MAIN(TestScanResolution)
#include "tst_scanresolution.moc"
