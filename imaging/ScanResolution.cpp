#include "imaging/ScanResolution.h"

#include "imaging/ByteReader.h"

#include <cmath>
#include <cstring>

namespace verimetra {

namespace {

constexpr double MinDpi = 1;
constexpr double MaxDpi = 1'000'000;
constexpr double CmPerInch = 2.54;

using Reader = ByteReader;

double plausible(double dpi)
{
    return std::isfinite(dpi) && dpi >= MinDpi && dpi <= MaxDpi ? dpi : 0;
}

ScanResolution checked(double x, double y)
{
    ScanResolution r{plausible(x), plausible(y)};
    if (!r.isKnown()) {
        return {};
    }
    return r;
}

// --- TIFF and EXIF: an image file directory -------------------------------------

constexpr quint32 ExifDirectoryTag = 0x8769;

// The tags a camera records of an exposure: ExposureTime, FNumber, ISO speed,
// FocalLength and FocalLengthIn35mmFilm. Scanners record none of them.
bool isExposureTag(quint32 tag)
{
    return tag == 0x829A || tag == 0x829D || tag == 0x8827 || tag == 0x920A || tag == 0xA405;
}

// Whether the directory at `ifd` holds an exposure tag; nothing when its entries are
// not all within `t`.
bool holdsExposure(const Reader& t, qint64 ifd)
{
    const qint64 entries = t.u16(ifd);
    if (!t.has(ifd + 2, entries * 12)) {
        return false;
    }
    for (qint64 i = 0; i < entries; ++i) {
        if (isExposureTag(t.u16(ifd + 2 + 12 * i))) {
            return true;
        }
    }
    return false;
}

// The first directory's XResolution (282), YResolution (283) and ResolutionUnit
// (296: 1 none, 2 inch, 3 centimetre; inch when missing), and whether it or the
// EXIF directory it points to (one step, no further) records an exposure. `tiff`
// starts at the byte-order mark.
ScanResolution fromTiffDirectory(const Reader& whole)
{
    if (!whole.has(0, 8)) {
        return {};
    }
    bool bigEndian = false;
    if (whole.startsWith(0, "MM", 2)) {
        bigEndian = true;
    } else if (!whole.startsWith(0, "II", 2)) {
        return {};
    }
    const Reader t = whole.from(0, whole.size(), bigEndian);
    if (t.u16(2) != 42) {
        return {}; // BigTIFF and others are not read for this
    }
    const qint64 ifd = t.u32(4);
    const qint64 entries = t.u16(ifd);
    if (!t.has(ifd + 2, entries * 12)) {
        return {};
    }
    auto rational = [&t](qint64 entry) -> double {
        if (t.u16(entry + 2) != 5 || t.u32(entry + 4) < 1) {
            return 0; // not a RATIONAL
        }
        const qint64 at = t.u32(entry + 8);
        const quint32 num = t.u32(at);
        const quint32 den = t.u32(at + 4);
        return t.has(at, 8) && den != 0 ? double(num) / double(den) : 0;
    };
    double x = 0;
    double y = 0;
    int unit = 2;
    bool fromCamera = false;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        const quint32 tag = t.u16(entry);
        switch (tag) {
        case 282:
            x = rational(entry);
            break;
        case 283:
            y = rational(entry);
            break;
        case 296:
            unit = t.u16(entry + 2) == 3 ? int(t.u16(entry + 8)) : 0;
            break;
        case ExifDirectoryTag:
            // A LONG (4) or an IFD (13) offset; the directory itself is not followed
            // further, so no chain of offsets can loop.
            if ((t.u16(entry + 2) == 4 || t.u16(entry + 2) == 13) && t.u32(entry + 4) == 1) {
                fromCamera = fromCamera || holdsExposure(t, t.u32(entry + 8));
            }
            break;
        default:
            fromCamera = fromCamera || isExposureTag(tag);
            break;
        }
    }
    ScanResolution r;
    if (unit == 3) {
        r = checked(x * CmPerInch, y * CmPerInch);
    } else if (unit == 2) {
        r = checked(x, y);
    }
    r.fromCamera = fromCamera;
    return r;
}

// --- JPEG ------------------------------------------------------------------------

ScanResolution fromJpeg(const Reader& b)
{
    ScanResolution jfif;
    ScanResolution exif;
    bool exifRead = false;
    // Markers up to the first scan; APP segments come before it. The JFIF density
    // comes first; the EXIF is read too, for whether a camera took the picture.
    for (qint64 i = 2; b.has(i, 4);) {
        if (b.u8(i) != 0xFF) {
            break;
        }
        const quint32 marker = b.u8(i + 1);
        if (marker == 0xFF) {
            ++i; // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        const qint64 length = b.u16(i + 2);
        if (length < 2) {
            break;
        }
        const qint64 body = i + 4;
        const qint64 bodySize = length - 2;
        if (marker == 0xE0 && !jfif.isKnown() && bodySize >= 12 &&
            b.startsWith(body, "JFIF\0", 5)) {
            const quint32 units = b.u8(body + 7);
            const double x = b.u16(body + 8);
            const double y = b.u16(body + 10);
            if (units == 1) {
                jfif = checked(x, y);
            } else if (units == 2) {
                jfif = checked(x * CmPerInch, y * CmPerInch);
            }
        } else if (marker == 0xE1 && !exifRead && bodySize > 6 &&
                   b.startsWith(body, "Exif\0\0", 6)) {
            exifRead = true;
            exif =
                fromTiffDirectory(b.from(body + 6, std::min(bodySize, b.size() - body) - 6, true));
        }
        i = body + bodySize;
    }
    ScanResolution r = jfif.isKnown() ? jfif : exif;
    r.fromCamera = exif.fromCamera;
    return r;
}

// --- PNG -------------------------------------------------------------------------

// pHYs keeps whole pixels per metre, so 300 dpi is kept as 11811 (299.9994 dpi).
// A count that a whole number of dpi rounds to is taken as that number: that is
// what the file's writer was given.
double wholeDpiOf(quint32 pixelsPerMetre)
{
    constexpr double MetresPerInch = 0.0254;
    const double dpi = pixelsPerMetre * MetresPerInch;
    const double whole = std::round(dpi);
    return std::llround(whole / MetresPerInch) == qint64(pixelsPerMetre) ? whole : dpi;
}

// pHYs before the pixel data; an eXIf chunk (a TIFF header and directory) anywhere
// before the end.
ScanResolution fromPng(const Reader& b)
{
    ScanResolution phys;
    bool fromCamera = false;
    bool pixelsBegun = false;
    for (qint64 at = 8; b.has(at, 8);) {
        const qint64 length = b.u32(at);
        if (!pixelsBegun && b.startsWith(at + 4, "pHYs", 4)) {
            // A length other than 9, or unit 0, is an aspect ratio only: none.
            if (length == 9 && b.u8(at + 16) == 1) {
                phys = checked(wholeDpiOf(b.u32(at + 8)), wholeDpiOf(b.u32(at + 12)));
            }
        } else if (!fromCamera && b.startsWith(at + 4, "eXIf", 4)) {
            fromCamera =
                fromTiffDirectory(b.from(at + 8, std::min(length, b.size() - at - 8), true))
                    .fromCamera;
        } else if (b.startsWith(at + 4, "IDAT", 4)) {
            pixelsBegun = true;
        } else if (b.startsWith(at + 4, "IEND", 4)) {
            break;
        }
        at += 12 + length;
    }
    phys.fromCamera = fromCamera;
    return phys;
}

// --- BMP -------------------------------------------------------------------------

// An info header of 40 bytes or more keeps signed pixels per metre across and down
// (0 or less: none); the old 12-byte header keeps none.
ScanResolution fromBmp(const Reader& whole)
{
    const Reader b = whole.from(0, whole.size(), false);
    if (b.u32(14) < 40 || !b.has(38, 8)) {
        return {};
    }
    const auto x = qint32(b.u32(38));
    const auto y = qint32(b.u32(42));
    if (x <= 0 || y <= 0) {
        return {};
    }
    return checked(wholeDpiOf(quint32(x)), wholeDpiOf(quint32(y)));
}

// --- WebP ------------------------------------------------------------------------

// The EXIF chunk of the RIFF container, which holds a TIFF directory (some writers
// put "Exif\0\0" before it).
ScanResolution fromWebp(const Reader& whole)
{
    const Reader b = whole.from(0, whole.size(), false);
    for (qint64 at = 12; b.has(at, 8);) {
        const qint64 length = b.u32(at + 4);
        if (b.startsWith(at, "EXIF", 4)) {
            qint64 body = at + 8;
            qint64 size = std::min(length, b.size() - body);
            if (b.startsWith(body, "Exif\0\0", 6)) {
                body += 6;
                size -= 6;
            }
            return size > 0 ? fromTiffDirectory(b.from(body, size, true)) : ScanResolution{};
        }
        at += 8 + length + (length & 1); // chunks are padded to an even size
    }
    return {};
}

} // namespace

bool ScanResolution::isSquare() const
{
    return isKnown() && std::abs(dpiX - dpiY) <= 1e-6 * std::max(dpiX, dpiY);
}

ScanResolution readScanResolution(const uchar* data, qint64 size)
{
    const Reader b(data, size, true);
    if (b.startsWith(0, "\x89PNG\r\n\x1a\n", 8)) {
        return fromPng(b);
    }
    if (b.startsWith(0, "\xFF\xD8", 2)) {
        return fromJpeg(b);
    }
    if (b.startsWith(0, "II", 2) || b.startsWith(0, "MM", 2)) {
        return fromTiffDirectory(b);
    }
    if (b.startsWith(0, "BM", 2)) {
        return fromBmp(b);
    }
    if (b.startsWith(0, "RIFF", 4) && b.startsWith(8, "WEBP", 4)) {
        return fromWebp(b);
    }
    return {};
}

} // namespace verimetra
