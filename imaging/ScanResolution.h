#pragma once

#include <QtGlobal>

namespace verimetra {

// The resolution a file records for its pixels, in dots per inch across and down;
// 0 where it records none (or records only an aspect ratio).
struct ScanResolution
{
    double dpiX = 0;
    double dpiY = 0;
    // The file says a camera took it: its EXIF records how the picture was exposed
    // (exposure time, f-number, ISO speed or focal length). A camera's 72 or 96 dpi
    // says nothing of the size of what it took. A make and model alone do not count:
    // scanners record theirs too.
    bool fromCamera = false;

    bool isKnown() const { return dpiX > 0 && dpiY > 0; }
    // One resolution for both directions, to a millionth: a scale needs square pixels.
    bool isSquare() const;
    // A resolution that can be taken as the scale: one for both directions, from a
    // scanner (or any device but a camera).
    bool isScale() const { return isSquare() && !fromCamera; }
    // The two directions swapped, for a picture turned by a quarter.
    ScanResolution transposed() const { return ScanResolution{dpiY, dpiX, fromCamera}; }
};

// Reads the resolution from a file's bytes: a JPEG's JFIF density or, failing that,
// its EXIF XResolution and YResolution; a PNG's pHYs chunk; a TIFF's XResolution,
// YResolution and ResolutionUnit (of its first page); a BMP's pixels per metre; a
// WebP's EXIF chunk. GIF records none. Resolutions outside 1 ..
// 1,000,000 dpi are taken as none. Whether a camera took the picture is read from
// the EXIF of a JPEG (APP1), a TIFF's first directory, a WebP's EXIF chunk and a
// PNG's eXIf chunk, with the EXIF directory they point to. Never reads outside the
// `size` bytes at `data`.
ScanResolution readScanResolution(const uchar* data, qint64 size);

} // namespace verimetra
