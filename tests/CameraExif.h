#pragma once

// EXIF as cameras and scanners write it, for test files: a TIFF header and first
// directory (a resolution, a make and model) with, when given, the EXIF directory it
// points to (the exposure), put into a JPEG's APP1 segment or a PNG's eXIf chunk.

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace testsupport {

struct ExifTag
{
    quint16 tag = 0;
    quint16 type = 0; // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
    quint32 count = 0;
    QByteArray value; // in the file's byte order; more than 4 bytes go after the directories
};

class ExifWriter
{
public:
    explicit ExifWriter(bool bigEndian) : m_bigEndian(bigEndian) {}

    QByteArray u16(quint32 v) const
    {
        QByteArray b(2, 0);
        m_bigEndian ? qToBigEndian<quint16>(quint16(v), b.data())
                    : qToLittleEndian<quint16>(quint16(v), b.data());
        return b;
    }
    QByteArray u32(quint32 v) const
    {
        QByteArray b(4, 0);
        m_bigEndian ? qToBigEndian<quint32>(v, b.data()) : qToLittleEndian<quint32>(v, b.data());
        return b;
    }
    ExifTag ascii(quint16 tag, const QByteArray& text) const
    {
        return ExifTag{tag, 2, quint32(text.size() + 1), text + '\0'};
    }
    ExifTag rational(quint16 tag, quint32 num, quint32 den) const
    {
        return ExifTag{tag, 5, 1, u32(num) + u32(den)};
    }
    ExifTag shortTag(quint16 tag, quint32 v) const { return ExifTag{tag, 3, 1, u16(v) + u16(0)}; }

    // A TIFF header, the first directory with `first` and, when `exif` is not empty,
    // an EXIF directory (tag 0x8769) holding `exif`. `exifOffset` replaces the
    // offset to it when not 0 (a damaged pointer).
    QByteArray tiff(QList<ExifTag> first, const QList<ExifTag>& exif = {},
                    quint32 exifOffset = 0) const
    {
        const auto directorySize = [](qsizetype n) { return 2 + 12 * n + 4; };
        if (!exif.isEmpty() || exifOffset != 0) {
            first.append(ExifTag{0x8769, 4, 1, u32(0)});
        }
        const quint32 firstAt = 8;
        const quint32 exifAt = firstAt + quint32(directorySize(first.size()));
        quint32 dataAt = exifAt + (exif.isEmpty() ? 0 : quint32(directorySize(exif.size())));
        QByteArray data;
        const auto directory = [&](const QList<ExifTag>& tags) {
            QByteArray out = u16(quint32(tags.size()));
            for (const ExifTag& t : tags) {
                QByteArray value = t.value;
                if (t.tag == 0x8769) {
                    value = u32(exifOffset != 0 ? exifOffset : exifAt);
                }
                out += u16(t.tag) + u16(t.type) + u32(t.count);
                if (value.size() <= 4) {
                    out += value + QByteArray(4 - value.size(), '\0');
                } else {
                    out += u32(dataAt + quint32(data.size()));
                    data += value;
                }
            }
            return out + u32(0);
        };
        QByteArray header = m_bigEndian ? QByteArray("MM\0\x2a", 4) : QByteArray("II\x2a\0", 4);
        header += u32(firstAt);
        QByteArray directories = directory(first);
        if (!exif.isEmpty()) {
            directories += directory(exif);
        }
        return header + directories + data;
    }

private:
    bool m_bigEndian;
};

// The first directory of a file at 72 dpi, as cameras and phones write it.
inline QList<ExifTag> seventyTwoDpi(const ExifWriter& w)
{
    return {w.rational(282, 72, 1), w.rational(283, 72, 1), w.shortTag(296, 2)};
}

// A phone's EXIF: its make and model, 72 dpi, and the exposure in the EXIF directory.
inline QByteArray phoneExif(bool bigEndian = true)
{
    const ExifWriter w(bigEndian);
    QList<ExifTag> first = {w.ascii(0x010F, "Phonemaker"), w.ascii(0x0110, "Pocket 12")};
    first += seventyTwoDpi(w);
    return w.tiff(first, {w.rational(0x829A, 1, 120), w.rational(0x829D, 18, 10),
                          w.shortTag(0x8827, 100), w.rational(0x920A, 425, 100)});
}

// A scanner's EXIF: its make and model and 100 dpi, no exposure.
inline QByteArray scannerExif(bool bigEndian = true)
{
    const ExifWriter w(bigEndian);
    return w.tiff({w.ascii(0x010F, "CanoScan"), w.ascii(0x0110, "LiDE 200"),
                   w.rational(282, 100, 1), w.rational(283, 100, 1), w.shortTag(296, 2)},
                  {w.shortTag(0xA001, 1)}); // ColorSpace, as the scanner writes it
}

// `jpeg` with an APP1 segment holding `tiff` right after its start (before its JFIF
// segment, where cameras put it).
inline QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& tiff)
{
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    QByteArray length(2, 0);
    qToBigEndian<quint16>(quint16(body.size() + 2), length.data());
    return jpeg.left(2) + segment + length + body + jpeg.mid(2);
}

inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// `png` with an eXIf chunk holding `tiff`, right after its header chunk or, with
// `afterPixels`, right before its end chunk.
inline QByteArray pngWithExif(const QByteArray& png, const QByteArray& tiff, bool afterPixels)
{
    QByteArray chunk(4, 0);
    qToBigEndian<quint32>(quint32(tiff.size()), chunk.data());
    const QByteArray typed = QByteArray("eXIf") + tiff;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(pngCrc(typed), crc.data());
    chunk += typed + crc;
    const qsizetype at = afterPixels ? png.indexOf("IEND") - 4 : 8 + 8 + 13 + 4;
    return png.left(at) + chunk + png.mid(at);
}

} // namespace testsupport
