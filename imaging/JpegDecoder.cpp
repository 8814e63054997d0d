#include "imaging/JpegDecoder.h"

#include <QLoggingCategory>

#include <turbojpeg.h>

#include <memory>

namespace verimetra {

namespace {

Q_LOGGING_CATEGORY(lcJpeg, "verimetra.jpeg", QtInfoMsg)

struct HandleDeleter
{
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

// Format_RGB32 holds a pixel as one 32-bit word 0xffRRGGBB.
constexpr int Rgb32Pixels = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

JpegDecoding leftToQt(tjhandle handle, const char* step)
{
    qCDebug(lcJpeg, "%s: %s; left to Qt's reader", step, tjGetErrorStr2(handle));
    return JpegDecoding::LeftToQt;
}

} // namespace

JpegDecoding decodeJpeg(const uchar* data, qint64 size, QSize declared, QImage& picture)
{
    if (size <= 0) {
        return JpegDecoding::LeftToQt;
    }
    const Handle handle(tjInitDecompress());
    if (!handle) {
        return leftToQt(nullptr, "tjInitDecompress");
    }
    const auto bytes = static_cast<unsigned long>(size);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourSpace = 0;
    if (tjDecompressHeader3(handle.get(), data, bytes, &width, &height, &subsampling,
                            &colourSpace) != 0) {
        return leftToQt(handle.get(), "tjDecompressHeader3");
    }
    if (colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK) {
        return JpegDecoding::LeftToQt;
    }
    if (QSize(width, height) != declared) {
        return JpegDecoding::LeftToQt;
    }
    if (picture.size() != declared || picture.format() != QImage::Format_RGB32 ||
        !picture.isDetached()) {
        picture = QImage(); // the old memory goes before the new is asked for
        picture = QImage(declared, QImage::Format_RGB32);
        if (picture.isNull()) {
            return JpegDecoding::LeftToQt;
        }
    }
    // No scan limit of TurboJPEG's own is reached by a file whose header was checked
    // (it allows 500 scans, the header far fewer); it stays as a second guard.
    // A warning stops the decoding: TurboJPEG reports a warning still after a later
    // error, so a file that warned and then failed would pass for one that only
    // warned. Qt's reader decodes such damaged files, and refuses them if it must.
    if (tjDecompress2(handle.get(), data, bytes, picture.bits(), width, int(picture.bytesPerLine()),
                      height, Rgb32Pixels, TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING) != 0) {
        return leftToQt(handle.get(), "tjDecompress2");
    }
    return JpegDecoding::Decoded;
}

} // namespace verimetra
