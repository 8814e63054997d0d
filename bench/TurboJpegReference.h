#pragma once

#include <QImage>
#include <QString>

namespace verimetra::bench {

// The reference the loading of JPEGs is judged against: libjpeg-turbo's TurboJPEG
// interface on its own, as its own tools use it. The file is read into memory whole,
// then tjDecompress2 decodes it straight into 4-byte BGRX (Format_RGB32), into
// `picture` in place when it already has the file's size, else into a new picture.
// False when the file cannot be read or decoded.
bool decodeWithTurboJpeg(const QString& path, QImage& picture);

} // namespace verimetra::bench
