#pragma once

#include <QtGlobal>

namespace verimetra {

// The resolution a file records for its pixels, in dots per inch across and down;
// 0 where it records none (or records only an aspect ratio).
struct ScanResolution
{
    double dpiX = 0;
    double dpiY = 0;

    bool isKnown() const { return dpiX > 0 && dpiY > 0; }
    // One resolution for both directions, to a millionth: a scale needs square pixels.
    bool isSquare() const;
    // The two directions swapped, for a picture turned by a quarter.
    ScanResolution transposed() const { return ScanResolution{dpiY, dpiX}; }
};

// Reads the resolution from a file's bytes: a JPEG's JFIF density or, failing that,
// its EXIF XResolution and YResolution; a PNG's pHYs chunk; a TIFF's XResolution,
// YResolution and ResolutionUnit (of its first page); a BMP's pixels per metre; a
// WebP's EXIF chunk. GIF records none. Resolutions outside 1 ..
// 1,000,000 dpi are taken as none. Never reads outside the `size` bytes at `data`.
ScanResolution readScanResolution(const uchar* data, qint64 size);

} // namespace verimetra
