#pragma once

#include <QImage>
#include <QSize>

#include <functional>

namespace verimetra {

// How decodeJpeg() ended.
enum class JpegDecoding
{
    Decoded,  // the picture holds the file's every pixel
    LeftToQt, // not decoded here: Qt's JPEG reader decodes the file (and gives the verdict)
};

// Called with the rows first .. last (both included) of a picture being decoded, as
// soon as they are: strip after strip from the top, each while it is fresh in the
// cache. The rows are those of the picture as its file holds it, not yet turned.
using JpegRowsDecoded = std::function<void(const QImage& picture, int first, int last)>;

// Decodes a whole JPEG held in memory with libjpeg-turbo, straight into Format_RGB32
// (BGRX in memory), colour and grey alike, with no copy and no conversion of its own.
// The pixels are those Qt's JPEG reader gives, bit for bit, once its grey pictures are
// brought into Format_RGB32: the same library decodes them, with the same inverse
// transform and the same smooth upsampling. The picture is not turned; the file's
// orientation is the caller's to apply.
//
// `declared` is the size the file's checked header declares. `picture` is decoded into
// in place when it already is a picture of that size in Format_RGB32 that nothing else
// shares; otherwise it is replaced. The file is left to Qt's reader (LeftToQt, the
// picture then in an unspecified state) when it is CMYK or YCCK (Qt reads those as
// inverted Adobe CMYK, a conversion of its own), when the library cannot tell its kind
// or its size differs from `declared`, when the picture cannot be had, and when
// decoding fails or warns of damaged data (stray bytes, restart markers out of order,
// a scan cut short) or passes 500 scans: whatever the library refuses or doubts, Qt's
// reader then reads or refuses as it always did.
//
// `rowsDecoded`, when set, is given every strip of rows as it is decoded; rows handed
// on before a decoding that ends LeftToQt are of no picture.
JpegDecoding decodeJpeg(const uchar* data, qint64 size, QSize declared, QImage& picture,
                        const JpegRowsDecoded& rowsDecoded = {});

} // namespace verimetra
