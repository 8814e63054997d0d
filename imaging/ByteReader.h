#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace verimetra {

// Reads numbers from a file's bytes held in memory, in the file's byte order, and
// never outside them: what lies past the end reads as 0 (`has` tells beforehand).
class ByteReader
{
public:
    ByteReader(const uchar* data, qint64 size, bool bigEndian = false)
        : m_data(data), m_size(size), m_bigEndian(bigEndian)
    {
    }

    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    uchar u8(qint64 offset) const { return has(offset, 1) ? m_data[offset] : 0; }
    quint32 u16(qint64 offset) const
    {
        if (!has(offset, 2)) {
            return 0;
        }
        const uchar* p = m_data + offset;
        return m_bigEndian ? quint32(p[0] << 8 | p[1]) : quint32(p[1] << 8 | p[0]);
    }
    quint32 u32(qint64 offset) const
    {
        if (!has(offset, 4)) {
            return 0;
        }
        const uchar* p = m_data + offset;
        return m_bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                           : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }
    // Little-endian, as GIF and WebP keep them.
    quint32 u24(qint64 offset) const
    {
        return has(offset, 3) ? quint32(u8(offset)) | quint32(u8(offset + 1)) << 8 |
                                    quint32(u8(offset + 2)) << 16
                              : 0;
    }
    bool startsWith(qint64 offset, const char* text) const
    {
        return startsWith(offset, text, qint64(std::strlen(text)));
    }
    // `n` bytes of `text`, which may hold NUL bytes.
    bool startsWith(qint64 offset, const char* text, qint64 n) const
    {
        return has(offset, n) && std::memcmp(m_data + offset, text, size_t(n)) == 0;
    }
    const uchar* at(qint64 offset) const { return m_data + offset; }
    // The `count` bytes from `offset` as bytes of their own, read in `bigEndian`
    // order; no bytes when they are not all here.
    ByteReader from(qint64 offset, qint64 count, bool bigEndian) const
    {
        return has(offset, count) ? ByteReader(m_data + offset, count, bigEndian)
                                  : ByteReader(m_data, 0, bigEndian);
    }

private:
    const uchar* m_data;
    qint64 m_size;
    bool m_bigEndian;
};

} // namespace verimetra
