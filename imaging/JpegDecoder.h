#pragma once

#include <QImage>
#include <QSize>

namespace verimetra {

// How decodeJpeg() ended.
enum class JpegDecoding
{
    Decoded,  // the picture holds the file's every pixel
    LeftToQt, // not decoded here: Qt's JPEG reader decodes the file (and gives the verdict)
};

// Decodes a whole JPEG held in memory with libjpeg-turbo's TurboJPEG interface,
// straight into Format_RGB32 (BGRX in memory), colour and grey alike, with no copy
// and no conversion of its own. The pixels are those Qt's JPEG reader gives, bit for
// bit, once its grey pictures are brought into Format_RGB32: the same library decodes
// them, with the same inverse transform and the same smooth upsampling. The picture is
// not turned; the file's orientation is the caller's to apply.
//
// `declared` is the size the file's checked header declares. `picture` is decoded into
// in place when it already is a picture of that size in Format_RGB32 that nothing else
// shares; otherwise it is replaced. The file is left to Qt's reader (LeftToQt, the
// picture then in an unspecified state) when it is CMYK or YCCK (Qt reads those as
// inverted Adobe CMYK, a conversion of its own), when TurboJPEG cannot tell its kind
// or its size differs from `declared`, when the picture cannot be had, and when
// decoding fails or warns of damaged data (stray bytes, restart markers out of order,
// a scan cut short): whatever TurboJPEG refuses or doubts, Qt's reader then reads or
// refuses as it always did.
JpegDecoding decodeJpeg(const uchar* data, qint64 size, QSize declared, QImage& picture);

} // namespace verimetra
