#include "imaging/ImageLoader.h"

#include "core/FileReading.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PictureFit.h"
#include "imaging/SmoothShrink.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace verimetra {

namespace {

// No picture that opens comes in a file larger than its decoding budget.
constexpr qint64 MaxImageFileBytes = MaxDecodeBytes;

class LoaderText
{
    Q_DECLARE_TR_FUNCTIONS(ImageLoader)

public:
    static QString missing() { return tr("the file does not exist"); }
    static QString notAFile() { return tr("it is not a file"); }
    static QString empty() { return tr("the file is empty"); }
    static QString tooLarge()
    {
        return tr("the file is larger than %1 GiB, larger than any picture that opens")
            .arg(MaxImageFileBytes >> 30);
    }
    static QString cannotRead(const QString& why) { return tr("it cannot be read (%1)").arg(why); }
    static QString damaged(const QString& why)
    {
        return tr("the file is damaged or incomplete (%1)").arg(why);
    }
    static QString notAsDeclared(QSize got, QSize declared)
    {
        return tr("the file is damaged: it holds a picture of %1 × %2 pixels where its header "
                  "declares %3 × %4")
            .arg(got.width())
            .arg(got.height())
            .arg(declared.width())
            .arg(declared.height());
    }
    static QString noMemory() { return tr("there is not enough memory to hold the picture"); }
};

// Qt's readers refuse pictures above 128 MiB unless told otherwise. Every file is
// held to the budget its checked header gives it before a reader is made for it;
// Qt's own limit, which is one for the whole process, stays only as a backstop at
// the largest budget any file can have.
void raiseAllocationLimitOnce()
{
    static const bool raised = [] {
        constexpr qint64 mebibyte = 1024 * 1024;
        constexpr int needed = int(MaxDecodeBytes / mebibyte);
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < needed) {
            QImageReader::setAllocationLimit(needed);
        }
        return true;
    }();
    Q_UNUSED(raised);
}

// Transparent parts of a picture read as white paper, not as the black that
// their colour bits often hold.
QImage flattenOnWhite(QImage image)
{
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return image;
    }
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const int white = 255 - qAlpha(p);
            line[x] = qRgb(std::min(qRed(p) + white, 255), std::min(qGreen(p) + white, 255),
                           std::min(qBlue(p) + white, 255));
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// Turns the picture upright as the file's orientation says (EXIF or TIFF), after it
// is in the working format: turning it copies it, and a copy of the decoder's own
// picture (8 bytes a pixel for 16-bit files) would take more than the file's budget.
void turnUpright(QImage& image, QImageIOHandler::Transformations orientation)
{
    if (orientation == QImageIOHandler::TransformationNone) {
        return;
    }
    if (orientation == QImageIOHandler::TransformationRotate270) {
        image = image.transformed(QTransform().rotate(270));
        return;
    }
    image.mirror(orientation.testFlag(QImageIOHandler::TransformationMirror),
                 orientation.testFlag(QImageIOHandler::TransformationFlip));
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90)) {
        image = image.transformed(QTransform().rotate(90));
    }
}

// Shrinks a picture to its fit on a thread of its own while it is decoded: the decoder
// hands on each strip of rows (rowsDecoded), and the thread adds the rows to the shrink
// as they come, so that the fit is made when the decoding ends rather than after it.
class ShrinkAlongside
{
public:
    explicit ShrinkAlongside(QSize source, QSize target) : m_shrink(source, target) {}
    ~ShrinkAlongside() { stop(true); }
    ShrinkAlongside(const ShrinkAlongside&) = delete;
    ShrinkAlongside& operator=(const ShrinkAlongside&) = delete;

    // False when the sizes are not shrunk this way or no thread can be had.
    bool start()
    {
        if (!m_shrink.isExact()) {
            return false;
        }
        try {
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // On the decoding thread: the rows of `picture` down to `last` are decoded.
    void rowsDecoded(const QImage& picture, int last)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_bits = picture.constBits();
            m_stride = picture.bytesPerLine();
            m_available = last + 1;
        }
        m_wake.notify_one();
    }

    // Waits for the thread; the fit once every row was decoded and shrunk (`abandon`:
    // the decoding failed, and what is under way is dropped).
    QImage finish(bool abandon)
    {
        stop(abandon);
        return abandon ? QImage() : m_shrink.result();
    }

private:
    void stop(bool abandon)
    {
        if (!m_worker.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
            m_abandoned = abandon;
        }
        m_wake.notify_one();
        m_worker.join();
    }

    void run()
    {
        int done = 0;
        for (;;) {
            const uchar* bits = nullptr;
            qsizetype stride = 0;
            int available = 0;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_abandoned || m_ended || m_available > done; });
                if (m_abandoned || m_available <= done) {
                    return; // ended with every row taken, or dropped
                }
                bits = m_bits;
                stride = m_stride;
                available = m_available;
            }
            if (!m_shrink.addRows(bits + qsizetype(done) * stride, stride, available - done)) {
                return;
            }
            done = available;
        }
    }

    SmoothShrink m_shrink;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    const uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    int m_available = 0; // rows decoded, from the top
    bool m_ended = false;
    bool m_abandoned = false;
};

} // namespace

Result<QImage> loadImageFile(const QString& path)
{
    Result<LoadedImage> loaded = loadImage(path);
    if (!loaded.ok()) {
        return loaded.failure();
    }
    return std::move(loaded.value().picture);
}

Result<LoadedImage> loadImage(const QString& path)
{
    return loadImage(path, QImage());
}

Result<LoadedImage> loadImage(const QString& path, QImage recycled)
{
    return loadImage(path, std::move(recycled), false);
}

Result<LoadedImage> loadImage(const QString& path, QImage recycled, bool countLevels)
{
    LoadOptions options;
    options.recycled = std::move(recycled);
    options.countLevels = countLevels;
    return loadImage(path, std::move(options));
}

Result<LoadedImage> loadImage(const QString& path, LoadOptions options)
{
    raiseAllocationLimitOnce();
    const bool countLevels = options.countLevels;

    // Only a regular file is opened: a pipe or a device would block or never end.
    const QFileInfo info(path);
    if (!info.exists()) {
        return failed(LoaderText::missing());
    }
    if (!info.isFile()) {
        return failed(LoaderText::notAFile());
    }
    if (info.size() == 0) {
        return failed(LoaderText::empty());
    }
    // The whole file is read first, every read checked, so that a read error is
    // said as such and never leaves a decoder with half a picture; the checks and
    // the decoder then work on the bytes in memory.
    Result<QByteArray> read = readFileBytes(path, MaxImageFileBytes);
    if (!read.ok()) {
        return failed(LoaderText::cannotRead(read.error()));
    }
    const QByteArray bytes = read.take();
    if (bytes.size() > MaxImageFileBytes) {
        return failed(LoaderText::tooLarge());
    }

    // The header decides the format and the budget before any decoder sees the file.
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const ScanResolution resolution = readScanResolution(data, bytes.size());
    const Result<ImageHeader> checked = checkImageHeader(data, bytes.size());
    if (!checked.ok()) {
        return checked.failure();
    }
    const ImageHeader& header = checked.value();

    // JPEG's reader decodes into the picture it is given when that has the size and
    // format of the result, and writes every pixel of it.
    QImage image;
    if (header.format == ImageFileFormat::Jpeg) {
        image = std::move(options.recycled);
    }
    options.recycled = QImage();
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
    LevelCounter counter;
    bool counted = false; // the counter saw every row of the picture, as decoded
    QImage fitted;
    {
        QBuffer file;
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        // A reader for the format found, and no other: it never falls back to
        // another reader that would take the file for something else.
        QImageReader reader(&file, header.readerFormat());
        reader.setAutoTransform(false);
        // JPEGs are decoded by libjpeg-turbo's own interface; Qt's reader then reads
        // only their header, for the orientation.
        const bool jpeg = header.format == ImageFileFormat::Jpeg;
        // A JPEG's orientation is known before it is decoded: its fit, when one is
        // asked for, can then be made on the way when the picture needs no turning.
        if (jpeg) {
            orientation = reader.transformation();
        }
        std::optional<ShrinkAlongside> shrink;
        if (jpeg && options.fitHeight > 0 && orientation == QImageIOHandler::TransformationNone) {
            const PictureFit fit = computeFit(options.fitHeight, header.size);
            if (fit.isValid()) {
                shrink.emplace(header.size, QSize(int(fit.width), int(fit.height)));
                if (!shrink->start()) {
                    shrink.reset();
                }
            }
        }
        JpegRowsDecoded onRows;
        if (countLevels || shrink) {
            onRows = [&counter, &shrink, countLevels](const QImage& picture, int first, int last) {
                if (shrink) {
                    shrink->rowsDecoded(picture, last);
                }
                if (countLevels) {
                    counter.add(picture, PixelSpan{0, first, picture.width() - 1, last});
                }
            };
        }
        const bool decoded = jpeg && decodeJpeg(data, bytes.size(), header.size, image, onRows) ==
                                         JpegDecoding::Decoded;
        counted = decoded && countLevels;
        if (shrink) {
            fitted = shrink->finish(!decoded);
            shrink.reset();
        }
        if (!decoded && !reader.read(&image)) {
            return failed(LoaderText::damaged(reader.errorString()));
        }
        if (!jpeg) {
            orientation = reader.transformation();
        }
    }
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        return failed(LoaderText::damaged(LoaderText::tr("no picture in it")));
    }
    // The budget holds only for the picture the header declared.
    if (qint64(image.width()) * image.height() >
        qint64(header.size.width()) * header.size.height()) {
        return failed(LoaderText::notAsDeclared(image.size(), header.size));
    }
    if (image.hasAlphaChannel()) {
        image = flattenOnWhite(std::move(image));
    } else if (image.format() != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
    if (!image.isNull()) {
        turnUpright(image, orientation);
    }
    if (image.isNull()) {
        return failed(LoaderText::noMemory());
    }
    LoadedImage loaded{std::move(image),
                       orientation & QImageIOHandler::TransformationRotate90
                           ? resolution.transposed()
                           : resolution,
                       std::nullopt, QImage()};
    // The fit made on the way is of this picture only when nothing turned it since.
    if (!fitted.isNull() && loaded.picture.size() == header.size) {
        loaded.fitted = std::move(fitted);
    }
    // Turning the picture moves its pixels, and leaves their histogram as it was.
    if (counted) {
        loaded.levels = counter.histogram();
    } else if (countLevels) {
        const QImage& picture = loaded.picture;
        loaded.levels =
            levelHistogram(picture, PixelSpan{0, 0, picture.width() - 1, picture.height() - 1},
                           CountThreads::CallerOnly);
    }
    return loaded;
}

QString leafNameOf(const QString& fileTitle)
{
    // A dot at the start belongs to the name (".png" has no extension).
    const qsizetype dot = fileTitle.lastIndexOf(u'.');
    return dot > 0 ? fileTitle.left(dot) : fileTitle;
}

} // namespace verimetra
