// Fuzzes the loading of image files. The bytes go to one file per process (its
// name has no extension, so Qt's readers tell the format from the contents) that
// loadImageFile() then reads. The result is either a picture in Format_RGB32 of at
// most MaxImagePixels pixels and no error, or an error and no picture.
// Run with -rss_limit_mb=2048 -malloc_limit_mb=2048: a small file must never make
// the loader allocate gigabytes. Set VERIMETRA_FUZZ_VERBOSE=1 to see Qt's warnings.
// A JPEG whose header passes the checks is also decoded through libjpeg-turbo strip by
// strip and by Qt's reader on their own: whatever the first decodes, Qt's reader reads,
// to the same pixels, bit for bit. The level histogram counted while loading is that
// of the picture loaded. The resolution read from the file is in range, or none.

#include "fuzz/LeakRoots.h"
#include "imaging/ImageHeader.h"
#include "imaging/ImageLoader.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PictureFit.h"
#include "imaging/ScanResolution.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QString filePath;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_imageloader: property violated: %s\n", what);
        std::abort();
    }
}

// The image readers warn about every damaged file; at thousands of files a second
// that is only noise, and slow. Critical and fatal messages still show.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

void removeFile()
{
    if (!filePath.isEmpty()) {
        QFile::remove(filePath);
    }
}

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    const auto bytes = std::size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0) {
            return false;
        }
    }
    return true;
}

void checkJpegAsQtReads(const std::uint8_t* data, std::size_t size)
{
    const verimetra::Result<verimetra::ImageHeader> header =
        verimetra::checkImageHeader(data, qint64(size));
    if (!header.ok() || header.value().format != verimetra::ImageFileFormat::Jpeg) {
        return;
    }
    QImage decoded;
    int nextRow = 0;
    bool inOrder = true;
    const auto strip = [&nextRow, &inOrder](const QImage& picture, int first, int last) {
        inOrder = inOrder && first == nextRow && first <= last && last < picture.height();
        nextRow = last + 1;
    };
    if (verimetra::decodeJpeg(data, qint64(size), header.value().size, decoded, strip) !=
        verimetra::JpegDecoding::Decoded) {
        return; // the loader leaves it to Qt's reader
    }
    check(inOrder && nextRow == decoded.height(), "the strips are not every row in turn");
    QBuffer file;
    file.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file, "jpeg");
    reader.setAutoTransform(false);
    QImage read;
    check(reader.read(&read), "libjpeg-turbo decodes a JPEG that Qt's reader refuses");
    read.convertTo(QImage::Format_RGB32);
    check(samePixels(decoded, read), "the decoded pixels are not Qt's reader's");
}

// The inner height the fit is asked for: most inputs' pictures shrink to it.
constexpr int FitHeight = 7;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Image plugins are found through the application object; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_QPA_PLATFORMTHEME", "");
    if (qEnvironmentVariableIsEmpty("VERIMETRA_FUZZ_VERBOSE")) {
        qInstallMessageHandler(quietHandler);
    }
    // Kept for the life of the process (never destroyed, so no exit-time teardown).
    static auto* application = new QGuiApplication(*argc, *argv);
    Q_UNUSED(application);

    filePath = QDir::temp().filePath(
        QStringLiteral("verimetra-fuzz-image-%1").arg(QCoreApplication::applicationPid()));
    std::atexit(removeFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const KeepMainThreadRootsAtEnd keepRoots;
    {
        QFile file(filePath);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the temp file");
        check(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                  static_cast<qint64>(size),
              "cannot write the temp file");
    }

    // The level histogram counted as --threshold auto has it counted: strip by strip
    // while a JPEG is decoded, of the whole picture otherwise. A fit asked for as the
    // window asks for it: made while a JPEG is decoded, on a second thread, when the
    // picture needs no turning.
    verimetra::LoadOptions options;
    options.countLevels = true;
    options.fitHeight = FitHeight;
    const verimetra::Result<verimetra::LoadedImage> loaded =
        verimetra::loadImage(filePath, std::move(options));
    if (loaded.ok()) {
        const QImage& image = loaded.value().picture;
        check(!image.isNull(), "no error but no picture");
        check(image.format() == QImage::Format_RGB32, "the picture is not Format_RGB32");
        check(image.width() > 0 && image.height() > 0, "the picture is empty");
        check(qint64(image.width()) * image.height() <= verimetra::MaxImagePixels,
              "the picture has more than MaxImagePixels pixels");
        check(loaded.value().levels.has_value() &&
                  *loaded.value().levels ==
                      verimetra::levelHistogram(
                          image, verimetra::PixelSpan{0, 0, image.width() - 1, image.height() - 1},
                          verimetra::CountThreads::CallerOnly),
              "the levels counted while loading are not the picture's");
        const QImage& fitted = loaded.value().fitted;
        if (!fitted.isNull()) {
            const verimetra::PictureFit fit = verimetra::computeFit(FitHeight, image.size());
            const QSize fitSize(int(fit.width), int(fit.height));
            check(fitted.size() == fitSize, "the fit made while loading is not of the fit's size");
            check(fitted == image.scaled(fitSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                  "the fit made while loading is not the picture's smooth scaling");
        }
    } else {
        check(loaded.value().picture.isNull(), "an error and a picture at once");
        check(!loaded.error().isEmpty(), "a failure without a reason");
    }
    checkJpegAsQtReads(data, size);

    // The resolution, read from the bytes as they are: one in range or none, on its
    // own whether a camera took the picture.
    const verimetra::ScanResolution resolution = verimetra::readScanResolution(data, qint64(size));
    check(resolution.isKnown() || (resolution.dpiX == 0 && resolution.dpiY == 0),
          "half a resolution");
    check(!resolution.isKnown() || (resolution.dpiX >= 1 && resolution.dpiX <= 1e6 &&
                                    resolution.dpiY >= 1 && resolution.dpiY <= 1e6),
          "a resolution out of range");
    check(!resolution.isScale() || !resolution.fromCamera, "a camera's resolution as a scale");
    return 0;
}
