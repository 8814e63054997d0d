// JPEGs decoded through TurboJPEG give, bit for bit, the pixels Qt's JPEG reader
// gives (turned by the file's orientation and brought into Format_RGB32, as the
// loader always gave them), for every kind of JPEG a scanner or camera writes.

#include "imaging/ImageLoader.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PictureFit.h"
#include "imaging/SmoothShrink.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

using verimetra::computeFit;
using verimetra::decodeJpeg;
using verimetra::JpegDecoding;
using verimetra::levelHistogram;
using verimetra::LoadedImage;
using verimetra::loadImage;
using verimetra::loadImageFile;
using verimetra::LoadOptions;
using verimetra::PictureFit;
using verimetra::PixelSpan;
using verimetra::Result;
using verimetra::SmoothShrink;

namespace {

// Sharp edges, smooth ramps and every hue, at a size that is no multiple of any
// block or MCU, so that the edges of the upsampling and of the blocks show.
QImage picture(int width = 61, int height = 43)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = x < width / 2 ? qRgb((x * 67 + y * 13) & 255, (x * 29 + y * 101) & 255,
                                           (x * 7 + y * 31 + 90) & 255)
                                    : qRgb(x * 255 / width, y * 255 / height, (x + y) % 2 * 200);
        }
    }
    return image;
}

QByteArray qtJpeg(const QImage& image, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) {
        qFatal("cannot write a JPEG: %s", qPrintable(writer.errorString()));
    }
    return bytes;
}

// How libjpeg's own encoder writes a fixture that Qt's writer cannot: other
// samplings, restart markers, CMYK and YCCK, RGB without a colour transform.
struct Coding
{
    J_COLOR_SPACE space = JCS_YCbCr; // in the file
    int hSampling = 2;               // of the first component
    int vSampling = 2;
    int restartEveryMcus = 0;
    int restartEveryRows = 0; // MCU rows
    bool progressive = false;
};

void encoderError(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    qFatal("cannot write a JPEG fixture: %s", message);
}

QByteArray libjpegJpeg(const QImage& image, const Coding& coding)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = encoderError;
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    const bool fourComponents = coding.space == JCS_CMYK || coding.space == JCS_YCCK;
    const bool grey = coding.space == JCS_GRAYSCALE;
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = fourComponents ? 4 : grey ? 1 : 3;
    info.in_color_space = fourComponents ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, coding.space);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = coding.hSampling;
    info.comp_info[0].v_samp_factor = coding.vSampling;
    info.restart_interval = unsigned(coding.restartEveryMcus);
    info.restart_in_rows = coding.restartEveryRows;
    if (coding.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(image.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const auto* in =
            reinterpret_cast<const QRgb*>(image.constScanLine(int(info.next_scanline)));
        JSAMPLE* p = row.data();
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = in[x];
            if (fourComponents) { // as Adobe writes it: inverted, black from the darkest
                const int k = std::max({qRed(c), qGreen(c), qBlue(c)});
                *p++ = JSAMPLE(255 - (k - qRed(c)));
                *p++ = JSAMPLE(255 - (k - qGreen(c)));
                *p++ = JSAMPLE(255 - (k - qBlue(c)));
                *p++ = JSAMPLE(k);
            } else if (grey) {
                *p++ = JSAMPLE(qGray(c));
            } else {
                *p++ = JSAMPLE(qRed(c));
                *p++ = JSAMPLE(qGreen(c));
                *p++ = JSAMPLE(qBlue(c));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

QByteArray segment(uchar marker, const QByteArray& body)
{
    const int length = int(body.size()) + 2;
    return QByteArray("\xFF", 1) + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
}

// The JPEG with a little-endian EXIF block, whose orientation sits in the second
// directory entry, right after its start marker.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    QByteArray exif("Exif\0\0", 6);
    exif.append("II\x2A\0\x08\0\0\0", 8); // little-endian TIFF header, directory at 8
    exif.append("\x02\0", 2);             // two entries
    exif.append("\x0F\x01\x02\0\x04\0\0\0\x26\0\0\0", 12); // make, ASCII, at 38
    exif.append("\x12\x01\x03\0\x01\0\0\0", 8);            // orientation, SHORT, one value
    exif.append(char(orientation & 0xFF));
    exif.append(char(orientation >> 8));
    exif.append("\0\0", 2);
    exif.append("\0\0\0\0", 4); // no next directory
    exif.append("Cam\0", 4);
    return jpeg.left(2) + segment(0xE1, exif) + jpeg.mid(2);
}

// The offset just past the first scan's header; -1 if none.
qsizetype scanData(const QByteArray& jpeg)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const qsizetype next = at + 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
        if (uchar(jpeg[at + 1]) == 0xDA) {
            return next;
        }
        at = next;
    }
    return -1;
}

// The second restart marker of the first scan numbered as the fourth: the decoder
// warns that the data is corrupt and finds its way back.
QByteArray withRestartOutOfOrder(QByteArray jpeg)
{
    int seen = 0;
    for (qsizetype at = scanData(jpeg); at + 1 < jpeg.size(); ++at) {
        if (uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) >= 0xD0 && uchar(jpeg[at + 1]) <= 0xD7 &&
            ++seen == 2) {
            jpeg[at + 1] = char(0xD3);
            return jpeg;
        }
    }
    qFatal("no second restart marker");
}

// Bytes that belong to no segment before the end marker: a warning, no error.
QByteArray withExtraneousBytes(const QByteArray& jpeg)
{
    return jpeg.left(jpeg.size() - 2) + QByteArray(7, '\x5A') + jpeg.right(2);
}

// The first scan cut off in its middle, the file still ending with its end marker:
// the decoder warns and fills the missing blocks.
QByteArray withScanCutShort(const QByteArray& jpeg)
{
    const qsizetype start = scanData(jpeg);
    return jpeg.left(start + (jpeg.size() - start) / 2) + QByteArray("\xFF\xD9", 2);
}

// The first scan cut off in its middle by a second start marker: the decoder warns
// of the scan's early end, then fails on the marker.
QByteArray withSecondStartMarker(const QByteArray& jpeg)
{
    const qsizetype start = scanData(jpeg);
    return jpeg.left(start + (jpeg.size() - start) / 2) + QByteArray("\xFF\xD8\x00\x02\xFF\xD9", 6);
}

enum class Decoder
{
    TurboJpeg, // decodeJpeg() decodes it
    Qt,        // decodeJpeg() leaves it to Qt's reader
    Either
};

// What Qt's reader gives, turned (or not) and in Format_RGB32.
QImage readByQt(const QByteArray& jpeg, bool turned)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(turned);
    QImage image;
    if (!reader.read(&image)) {
        qFatal("Qt's reader cannot read a fixture: %s", qPrintable(reader.errorString()));
    }
    image.convertTo(QImage::Format_RGB32);
    return image;
}

// The first pixel that differs, for the failure message; empty when none does.
QString firstDifference(const QImage& got, const QImage& want)
{
    if (got.size() != want.size() || got.format() != want.format()) {
        return QStringLiteral("%1 x %2 format %3, expected %4 x %5 format %6")
            .arg(got.width())
            .arg(got.height())
            .arg(got.format())
            .arg(want.width())
            .arg(want.height())
            .arg(want.format());
    }
    for (int y = 0; y < want.height(); ++y) {
        const auto* g = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        for (int x = 0; x < want.width(); ++x) {
            if (g[x] != w[x]) {
                return QStringLiteral("(%1, %2): %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(g[x], 8, 16, QLatin1Char('0'))
                    .arg(w[x], 8, 16, QLatin1Char('0'));
            }
        }
    }
    return {};
}

// "EXIF orientation 6, grey" gives "exif-orientation-6-grey.jpg".
QString fileNameOf(const char* row)
{
    QString name;
    for (const QChar c : QString::fromLatin1(row).toLower()) {
        if (c.isLetterOrNumber()) {
            name += c;
        } else if (!name.endsWith(u'-')) {
            name += u'-';
        }
    }
    while (name.endsWith(u'-')) {
        name.chop(1);
    }
    return name + QStringLiteral(".jpg");
}

QByteArray cmykFile()
{
    QFile file(QStringLiteral(VERIMETRA_SOURCE_DIR "/tests/data/cmyk.jpg"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read tests/data/cmyk.jpg");
    }
    return file.readAll();
}

} // namespace

Q_DECLARE_METATYPE(Decoder)

class TestJpegDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void asQtReads_data();
    void asQtReads();
    void fitMadeWhileDecoding_data();
    void fitMadeWhileDecoding();
    void refusesAsQtRefuses();
    void decodesIntoItsPicture();
    void leavesAnotherSizeToQt();

private:
    QTemporaryDir m_dir;
};

void TestJpegDecoder::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestJpegDecoder::asQtReads_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<Decoder>("decoder");

    const QImage colours = picture();
    const QImage greys = colours.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("baseline, Qt's writer (4:2:0)") << qtJpeg(colours) << Decoder::TurboJpeg;
    QTest::newRow("progressive, Qt's writer") << qtJpeg(colours, true) << Decoder::TurboJpeg;
    QTest::newRow("grey, Qt's writer") << qtJpeg(greys) << Decoder::TurboJpeg;
    QTest::newRow("grey progressive, Qt's writer") << qtJpeg(greys, true) << Decoder::TurboJpeg;
    QTest::newRow("one pixel") << qtJpeg(picture(1, 1)) << Decoder::TurboJpeg;
    QTest::newRow("a line of 1 x 40") << qtJpeg(picture(1, 40)) << Decoder::TurboJpeg;

    const struct
    {
        const char* name;
        int h;
        int v;
        bool named; // one of TurboJPEG's samplings
    } samplings[] = {{"4:4:4", 1, 1, true},  {"4:2:2", 2, 1, true}, {"4:2:0", 2, 2, true},
                     {"4:4:0", 1, 2, true},  {"4:1:1", 4, 1, true}, {"4:1:0", 4, 2, false},
                     {"1 x 4", 1, 4, false}, {"3 x 1", 3, 1, false}};
    for (const auto& s : samplings) {
        Coding coding;
        coding.hSampling = s.h;
        coding.vSampling = s.v;
        // Samplings TurboJPEG has no name for may be left to Qt's reader.
        const Decoder usual = s.named ? Decoder::TurboJpeg : Decoder::Either;
        QTest::addRow("%s", s.name) << libjpegJpeg(colours, coding) << usual;
        coding.progressive = true;
        QTest::addRow("%s progressive", s.name) << libjpegJpeg(colours, coding) << usual;
    }
    Coding rgb;
    rgb.space = JCS_RGB;
    rgb.hSampling = 1;
    rgb.vSampling = 1;
    QTest::newRow("RGB, no colour transform") << libjpegJpeg(colours, rgb) << Decoder::TurboJpeg;
    Coding grey;
    grey.space = JCS_GRAYSCALE;
    grey.hSampling = 1;
    grey.vSampling = 1;
    QTest::newRow("grey, libjpeg") << libjpegJpeg(colours, grey) << Decoder::TurboJpeg;

    Coding everyMcu;
    everyMcu.restartEveryMcus = 1;
    const QByteArray restarts = libjpegJpeg(colours, everyMcu);
    QTest::newRow("restart after every MCU") << restarts << Decoder::TurboJpeg;
    Coding everyRow;
    everyRow.restartEveryRows = 1;
    everyRow.hSampling = 1;
    everyRow.vSampling = 1;
    QTest::newRow("restart after every MCU row, 4:4:4")
        << libjpegJpeg(colours, everyRow) << Decoder::TurboJpeg;
    everyMcu.progressive = true;
    QTest::newRow("restart after every MCU, progressive")
        << libjpegJpeg(colours, everyMcu) << Decoder::TurboJpeg;
    // Damaged data that the decoder only warns of is left to Qt's reader.
    QTest::newRow("restart marker out of order") << withRestartOutOfOrder(restarts) << Decoder::Qt;
    QTest::newRow("bytes before the end marker")
        << withExtraneousBytes(qtJpeg(colours)) << Decoder::Qt;
    QTest::newRow("scan cut short") << withScanCutShort(qtJpeg(colours)) << Decoder::Qt;

    // Qt reads CMYK as Adobe writes it, inverted, with a conversion of its own.
    QTest::newRow("CMYK, Adobe (tests/data)") << cmykFile() << Decoder::Qt;
    Coding cmyk;
    cmyk.space = JCS_CMYK;
    cmyk.hSampling = 1;
    cmyk.vSampling = 1;
    QTest::newRow("CMYK, Adobe") << libjpegJpeg(colours, cmyk) << Decoder::Qt;
    Coding ycck;
    ycck.space = JCS_YCCK;
    QTest::newRow("YCCK, Adobe") << libjpegJpeg(colours, ycck) << Decoder::Qt;

    // Every EXIF orientation, on a picture wider than high.
    const QByteArray plain = qtJpeg(colours);
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("EXIF orientation %d", orientation)
            << withExifOrientation(plain, orientation) << Decoder::TurboJpeg;
    }
    QTest::newRow("EXIF orientation 6, grey")
        << withExifOrientation(qtJpeg(greys), 6) << Decoder::TurboJpeg;
    QTest::newRow("EXIF orientation 9 (none)")
        << withExifOrientation(plain, 9) << Decoder::TurboJpeg;
}

void TestJpegDecoder::asQtReads()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(Decoder, decoder);

    // The decoder alone, against Qt's reader without turning.
    const QImage stored = readByQt(jpeg, false);
    QImage decoded;
    const JpegDecoding how = decodeJpeg(reinterpret_cast<const uchar*>(jpeg.constData()),
                                        jpeg.size(), stored.size(), decoded);
    if (decoder != Decoder::Either) {
        QCOMPARE(how == JpegDecoding::Decoded, decoder == Decoder::TurboJpeg);
    }
    if (how == JpegDecoding::Decoded) {
        const QString difference = firstDifference(decoded, stored);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        // Strip by strip: every row handed on once, from the top, already decoded
        // whole when it is handed on.
        QImage strips(stored.size(), QImage::Format_RGB32);
        strips.fill(qRgb(1, 2, 3));
        int next = 0;
        bool inOrder = true;
        QImage into;
        QCOMPARE(decodeJpeg(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size(),
                            stored.size(), into,
                            [&](const QImage& picture, int first, int last) {
                                inOrder = inOrder && first == next && last >= first &&
                                          last < picture.height();
                                next = last + 1;
                                for (int y = first; y <= last && inOrder; ++y) {
                                    std::memcpy(strips.scanLine(y), picture.constScanLine(y),
                                                size_t(picture.width()) * 4);
                                }
                            }),
                 JpegDecoding::Decoded);
        QVERIFY(inOrder);
        QCOMPARE(next, stored.height());
        const QString stripDifference = firstDifference(strips, stored);
        QVERIFY2(stripDifference.isEmpty(), qPrintable(stripDifference));
    }

    // The loader, against Qt's reader turning the picture itself. With
    // VERIMETRA_DUMP_FILES=<folder>, the file is kept there too, named after the row:
    // seeds of the image loader's fuzz corpus.
    const QString dump = qEnvironmentVariable("VERIMETRA_DUMP_FILES");
    const QString path =
        dump.isEmpty()
            ? m_dir.filePath(QStringLiteral("a.jpg"))
            : QDir(dump).filePath(QStringLiteral("jpeg-") + fileNameOf(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(jpeg), jpeg.size());
    file.close();
    const Result<QImage> loaded = loadImageFile(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    const QString difference = firstDifference(loaded.value(), readByQt(jpeg, true));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The level histogram counted while loading, as decoded or read by Qt, is that of
    // the picture loaded, turned or not.
    const Result<LoadedImage> counted = loadImage(path, QImage(), true);
    QVERIFY2(counted.ok(), qPrintable(counted.error()));
    QVERIFY(counted.value().levels.has_value());
    const QImage& picture = counted.value().picture;
    QVERIFY(*counted.value().levels ==
            levelHistogram(picture, PixelSpan{0, 0, picture.width() - 1, picture.height() - 1}));
    QVERIFY(!loadImage(path, QImage(), false).value().levels.has_value());

    // With a fit asked for, the picture is the same, and its fit, when made while
    // decoding, is Qt's smooth scaling of it, pixel for pixel. It is made for every file
    // decoded here that needs no turning; never from a file left to Qt's reader, whose
    // rows may have been handed on before the decoder gave up.
    LoadOptions withFit;
    withFit.fitHeight = 20;
    const Result<LoadedImage> fitted = loadImage(path, std::move(withFit));
    QVERIFY2(fitted.ok(), qPrintable(fitted.error()));
    QCOMPARE(fitted.value().picture, loaded.value());
    const PictureFit fit = computeFit(20, loaded.value().size());
    const QSize fitSize(int(fit.width), int(fit.height));
    const bool turned = readByQt(jpeg, true) != stored;
    const bool made = how == JpegDecoding::Decoded && !turned &&
                      SmoothShrink(loaded.value().size(), fitSize).isExact();
    QCOMPARE(!fitted.value().fitted.isNull(), made);
    if (made) {
        QCOMPARE(fitted.value().fitted,
                 loaded.value().scaled(fitSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

void TestJpegDecoder::fitMadeWhileDecoding_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fitHeight");
    QTest::addColumn<bool>("progressive");

    // Many strips of rows, so that the shrinking thread meets the decoder's strips at
    // every point: behind, level, waiting.
    QTest::newRow("900 x 700 in 233") << QSize(900, 700) << 233 << false;
    QTest::newRow("900 x 700 in 233, progressive") << QSize(900, 700) << 233 << true;
    QTest::newRow("tall 64 x 2000 in 311") << QSize(64, 2000) << 311 << false;
    QTest::newRow("wide 3000 x 40 in 7") << QSize(3000, 40) << 7 << false;
    QTest::newRow("nearly whole 500 x 400 in 399") << QSize(500, 400) << 399 << false;
}

void TestJpegDecoder::fitMadeWhileDecoding()
{
    QFETCH(QSize, size);
    QFETCH(int, fitHeight);
    QFETCH(bool, progressive);

    const QByteArray jpeg = qtJpeg(picture(size.width(), size.height()), progressive);
    const QString path = m_dir.filePath(QStringLiteral("fit.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(jpeg), jpeg.size());
    file.close();

    LoadOptions options;
    options.fitHeight = fitHeight;
    const Result<LoadedImage> loaded = loadImage(path, std::move(options));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error()));
    const QImage& picture = loaded.value().picture;
    QCOMPARE(picture, readByQt(jpeg, true));
    const PictureFit fit = computeFit(fitHeight, picture.size());
    const QSize fitSize(int(fit.width), int(fit.height));
    QVERIFY(!loaded.value().fitted.isNull());
    QCOMPARE(loaded.value().fitted.size(), fitSize);
    QCOMPARE(loaded.value().fitted,
             picture.scaled(fitSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// A file that warns before it fails is not taken for one that only warns (found by
// the fuzzer): Qt's reader refuses it, and so does the loader.
void TestJpegDecoder::refusesAsQtRefuses()
{
    const QByteArray jpeg = withSecondStartMarker(qtJpeg(picture()));
    QImage decoded;
    QCOMPARE(decodeJpeg(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size(),
                        QSize(61, 43), decoded),
             JpegDecoding::LeftToQt);
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QVERIFY(!QImageReader(&buffer, "jpeg").read(&decoded));

    const QString path = m_dir.filePath(QStringLiteral("twice.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(jpeg), jpeg.size());
    file.close();
    const Result<QImage> loaded = loadImageFile(path);
    QVERIFY(!loaded.ok());
    QVERIFY2(loaded.error().startsWith(QStringLiteral("the file is damaged or incomplete")),
             qPrintable(loaded.error()));
}

// The batch hands the loader its last picture: a JPEG of that size is decoded into
// its memory, but never into memory that another picture still shows.
void TestJpegDecoder::decodesIntoItsPicture()
{
    const QByteArray jpeg = qtJpeg(picture());
    const auto* data = reinterpret_cast<const uchar*>(jpeg.constData());
    const QImage want = readByQt(jpeg, false);

    QImage recycled(want.size(), QImage::Format_RGB32);
    recycled.fill(qRgb(1, 2, 3));
    const uchar* memory = recycled.constBits();
    QCOMPARE(decodeJpeg(data, jpeg.size(), want.size(), recycled), JpegDecoding::Decoded);
    QCOMPARE(recycled.constBits(), memory);
    QVERIFY(firstDifference(recycled, want).isEmpty());

    QImage shared(want.size(), QImage::Format_RGB32);
    shared.fill(qRgb(1, 2, 3));
    const QImage other = shared;
    QCOMPARE(decodeJpeg(data, jpeg.size(), want.size(), shared), JpegDecoding::Decoded);
    QVERIFY(firstDifference(shared, want).isEmpty());
    QCOMPARE(other.pixel(5, 5), qRgb(1, 2, 3));
    QVERIFY(other.constBits() != shared.constBits());

    QImage otherSize(want.width() + 1, want.height(), QImage::Format_RGB32);
    QCOMPARE(decodeJpeg(data, jpeg.size(), want.size(), otherSize), JpegDecoding::Decoded);
    QVERIFY(firstDifference(otherSize, want).isEmpty());
}

// A picture that is not the size the checked header declared is never decoded here:
// the loader's budget holds only for the declared one.
void TestJpegDecoder::leavesAnotherSizeToQt()
{
    const QByteArray jpeg = qtJpeg(picture());
    QImage image;
    QCOMPARE(decodeJpeg(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size(),
                        QSize(60, 43), image),
             JpegDecoding::LeftToQt);
    QCOMPARE(decodeJpeg(reinterpret_cast<const uchar*>(jpeg.constData()), 0, QSize(61, 43), image),
             JpegDecoding::LeftToQt);
}

QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "tst_jpegdecoder.moc"
