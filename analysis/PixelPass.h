#pragma once

// The shape shared by the whole-region pixel passes (conversion and count).

#include "analysis/Region.h"

#include <QImage>

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace verimetra::detail {

// Runs `rowKernel(src, dst, n)` in place over the span's part of every row of a
// Format_RGB32 picture. A picture that shares its pixels is detached first.
template <typename RowKernel>
void rewriteSpan(QImage& picture, const PixelSpan& span, RowKernel rowKernel)
{
    uchar* bits = picture.bits();
    if (!bits) {
        return; // no memory to detach into: the picture stays as it was
    }
    const qsizetype stride = picture.bytesPerLine();
    const int first = span.x0;
    const int count = span.x1 - span.x0 + 1;
    for (int y = span.y0; y <= span.y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride) + first;
        rowKernel(row, row, count);
    }
}

// Copies `count` pixels to `to` past the caches: a row kept for later (the colours
// of a picture being converted) is not read again soon, and writing it this way
// spares reading its memory in first. Call finishKeptRows() after the last row.
inline void keepRow(std::uint32_t* to, const std::uint32_t* from, int count)
{
    int i = 0;
    for (; i < count && (reinterpret_cast<std::uintptr_t>(to + i) & 15u) != 0; ++i) {
        _mm_stream_si32(reinterpret_cast<int*>(to + i), int(from[i]));
    }
    for (; i + 4 <= count; i += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    for (; i < count; ++i) {
        _mm_stream_si32(reinterpret_cast<int*>(to + i), int(from[i]));
    }
}

inline void finishKeptRows()
{
    _mm_sfence();
}

} // namespace verimetra::detail
