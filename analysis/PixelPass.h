#pragma once

// The shape shared by the whole-region pixel passes (conversion and count).

#include "analysis/Region.h"

#include <QImage>

#include <emmintrin.h>

#include <cstdint>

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

// Writes `count` pixels of `value` from `to` on past the caches: marks written over
// a whole picture are not read again soon, and writing them this way spares reading
// their memory in first. Call finishStreaming() after the last.
inline void streamFill(std::uint32_t* to, std::uint32_t value, int count)
{
    int i = 0;
    for (; i < count && (reinterpret_cast<std::uintptr_t>(to + i) & 15u) != 0; ++i) {
        _mm_stream_si32(reinterpret_cast<int*>(to + i), int(value));
    }
    const __m128i four = _mm_set1_epi32(int(value));
    for (; i + 4 <= count; i += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), four);
    }
    for (; i < count; ++i) {
        _mm_stream_si32(reinterpret_cast<int*>(to + i), int(value));
    }
}

inline void finishStreaming()
{
    _mm_sfence();
}

} // namespace verimetra::detail
