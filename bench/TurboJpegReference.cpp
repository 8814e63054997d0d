/*
 * Reads a JPEG file into memory whole and decodes it with TurboJPEG into `picture`, keeping its
 * buffer when the size already matches.
 */
#include "TurboJpegReference.h"

#include <QFile>

#include <turbojpeg.h>

namespace verimetra::bench {

bool decodeWithTurboJpeg(const QString& path, QImage& picture)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourSpace = 0;
    bool ok =
        tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colourSpace) == 0;
    if (ok && picture.size() != QSize(width, height)) {
        // Dropping the old picture first frees its buffer before the new one is allocated, so both
        // never exist at once.
        picture = QImage();
        picture = QImage(width, height, QImage::Format_RGB32);
    }
    // A failed allocation leaves a null picture and fails here; rows are written at the picture's
    // own stride.
    ok = ok && !picture.isNull() &&
         tjDecompress2(handle, data, size, picture.bits(), width, int(picture.bytesPerLine()),
                       height, TJPF_BGRX, 0) == 0;
    // Reached on every path after the handle was made, decoded or not.
    tjDestroy(handle);
    return ok;
}

} // namespace verimetra::bench
