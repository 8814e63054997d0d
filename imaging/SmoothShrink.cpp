#include "imaging/SmoothShrink.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VERIMETRA_SHRINK_SSE4 1
#endif

namespace verimetra {

namespace {

// A source pixel's full weight: the weights of a target pixel's columns (and of its
// rows) add up to this.
constexpr int FullWeight = 1 << 14;

// The sums of one source row across a target column's span, four lanes of a pixel
// (blue, green, red, and the padding byte, which is summed and never used).
struct Lanes
{
    std::uint32_t v[4];
};

inline void addPixel(Lanes& sum, std::uint32_t pixel, std::uint32_t weight)
{
    for (int c = 0; c < 4; ++c) {
        sum.v[c] += ((pixel >> (8 * c)) & 0xff) * weight;
    }
}

} // namespace

std::vector<SmoothShrink::Span> SmoothShrink::spansOf(int source, int target, int& wholeWeight)
{
    // Qt's tables for a shrink: the first source pixel of each target pixel is the
    // whole part of i * (source / target) in 16.16 fixed point; the whole weight is the
    // 14-bit share of one source pixel, rounded up; the first weight is the share of
    // the first source pixel's part that lies inside the target pixel.
    const qint64 step = (qint64(source) << 16) / target;
    const int whole = int(((qint64(target) << 14) + source - 1) / source);
    wholeWeight = whole;
    std::vector<Span> spans(static_cast<size_t>(target));
    qint64 at = 0;
    for (int i = 0; i < target; ++i) {
        Span& span = spans[size_t(i)];
        span.first = int(std::max<qint64>(0, at >> 16));
        span.firstWeight = int(((0x10000 - (at & 0xffff)) * whole) >> 16);
        // The pixels after the first, as Qt's summing walks them: whole weights while
        // more than one whole weight is left, the rest on the last.
        int left = FullWeight - span.firstWeight;
        int count = 0;
        while (left > whole) {
            left -= whole;
            ++count;
        }
        span.whole = count;
        span.lastWeight = left;
        at += step;
    }
    return spans;
}

SmoothShrink::SmoothShrink(QSize source, QSize target, ShrinkKernel kernel)
    : m_source(source), m_target(target)
{
    const int sw = source.width();
    const int sh = source.height();
    const int dw = target.width();
    const int dh = target.height();
    // Qt enlarges (by interpolation, not by area) along a side that does not shrink.
    if (dw <= 0 || dh <= 0 || dw >= sw || dh >= sh) {
        return;
    }
    m_columns = spansOf(sw, dw, m_wholeX);
    m_rows = spansOf(sh, dh, m_wholeY);
    if (m_columns.back().last() >= sw || m_rows.back().last() >= sh) {
        return;
    }
    // Each source row goes into at most two target rows, next to each other, and a
    // target row is finished before the one two below it starts: two rows of sums hold
    // what is under way.
    m_intoRow.assign(size_t(sh), -1);
    m_intoWeight.assign(size_t(sh), 0);
    m_alsoWeight.assign(size_t(sh), 0);
    for (int y = 0; y < dh; ++y) {
        const Span& span = m_rows[size_t(y)];
        if (y > 0 && span.last() < m_rows[size_t(y - 1)].last()) {
            return;
        }
        if (y >= 2 && span.first <= m_rows[size_t(y - 2)].last()) {
            return;
        }
        for (int s = span.first; s <= span.last(); ++s) {
            const int weight = s == span.first    ? span.firstWeight
                               : s == span.last() ? span.lastWeight
                                                  : m_wholeY;
            int& into = m_intoRow[size_t(s)];
            if (into < 0) {
                into = y;
                m_intoWeight[size_t(s)] = weight;
            } else if (into == y - 1) {
                m_alsoWeight[size_t(s)] = weight;
            } else {
                return;
            }
        }
    }
    m_exact = true;
#ifdef VERIMETRA_SHRINK_SSE4
    m_simd = kernel == ShrinkKernel::Fastest && __builtin_cpu_supports("sse4.1");
    if (m_simd) {
        layOutPairs();
    }
#else
    Q_UNUSED(kernel);
#endif
}

// Pairs summed for a target column at most: shrinks of up to about 14 times.
constexpr int MaxPairs = 8;

void SmoothShrink::layOutPairs()
{
    const int sw = m_source.width();
    int widest = 0;
    for (const Span& span : m_columns) {
        widest = std::max(widest, span.whole + 2);
    }
    const int pairs = (widest + 1) / 2;
    if (pairs > MaxPairs || 2 * pairs > sw) {
        return; // summed a pixel at a time
    }
    m_pairs = pairs;
    m_pairStart.resize(m_columns.size());
    m_pairWeights.assign(m_columns.size() * size_t(pairs), 0u);
    for (size_t x = 0; x < m_columns.size(); ++x) {
        const Span& span = m_columns[x];
        // Moved left at the right edge, so that every pair read lies in the row.
        const int start = std::min(span.first, sw - 2 * pairs);
        m_pairStart[x] = start;
        for (int k = 0; k < 2 * pairs; ++k) {
            const int at = start + k;
            int weight = 0;
            if (at == span.first) {
                weight = span.firstWeight;
            } else if (at == span.last()) {
                weight = span.lastWeight;
            } else if (at > span.first && at < span.last()) {
                weight = m_wholeX;
            }
            m_pairWeights[x * size_t(pairs) + size_t(k / 2)] |= std::uint32_t(weight)
                                                                << (16 * (k % 2));
        }
    }
}

#ifdef VERIMETRA_SHRINK_SSE4
namespace {

struct PairJob
{
    const std::uint32_t* row;
    const int* starts;
    const std::uint32_t* weights;
    int width;
    std::uint32_t* into;
    std::uint32_t* also; // null when the row goes into one target row
    int intoWeight;
    int alsoWeight;
};

// Two pixels' bytes (blue, green, red, -) spread to 16-bit lanes side by side, channel
// by channel: b0 b1 g0 g1 r0 r1 a0 a1. One multiply-add with the pair's two weights
// then sums each channel of the pair.
template <int Pairs> __attribute__((target("sse4.1"))) void addRowPairs(const PairJob& job)
{
    const __m128i spread = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m128i intoWeight = _mm_set1_epi32(job.intoWeight);
    const __m128i alsoWeight = _mm_set1_epi32(job.alsoWeight);
    for (int x = 0; x < job.width; ++x) {
        const std::uint32_t* p = job.row + job.starts[x];
        const std::uint32_t* w = job.weights + size_t(x) * Pairs;
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < Pairs; ++k) {
            const __m128i two = _mm_shuffle_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * k)), spread);
            sum = _mm_add_epi32(sum, _mm_madd_epi16(two, _mm_set1_epi32(int(w[k]))));
        }
        const __m128i across = _mm_srli_epi32(sum, 4);
        auto* into = reinterpret_cast<__m128i*>(job.into + 4 * x);
        _mm_storeu_si128(into,
                         _mm_add_epi32(_mm_loadu_si128(into), _mm_mullo_epi32(across, intoWeight)));
        if (job.also != nullptr) {
            auto* also = reinterpret_cast<__m128i*>(job.also + 4 * x);
            _mm_storeu_si128(
                also, _mm_add_epi32(_mm_loadu_si128(also), _mm_mullo_epi32(across, alsoWeight)));
        }
    }
}

void addRowPairs(int pairs, const PairJob& job)
{
    switch (pairs) {
    case 1:
        addRowPairs<1>(job);
        break;
    case 2:
        addRowPairs<2>(job);
        break;
    case 3:
        addRowPairs<3>(job);
        break;
    case 4:
        addRowPairs<4>(job);
        break;
    case 5:
        addRowPairs<5>(job);
        break;
    case 6:
        addRowPairs<6>(job);
        break;
    case 7:
        addRowPairs<7>(job);
        break;
    default:
        addRowPairs<MaxPairs>(job);
        break;
    }
}

struct RowJob
{
    const std::uint32_t* row;
    const void* columns; // SmoothShrink::Span, laid out as four ints
    int width;
    int wholeX;
    std::uint32_t* into;
    std::uint32_t* also; // null when the row goes into one target row
    int intoWeight;
    int alsoWeight;
};

__attribute__((target("sse4.1"))) inline __m128i lanesOf(std::uint32_t pixel)
{
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(pixel)));
}

// A pixel's lanes are 16-bit values with a zero above each, and every weight is below
// 2^15: one multiply-add of 16-bit halves is the product of each lane and the weight.
__attribute__((target("sse4.1"))) void addRowSse4(const RowJob& job)
{
    const auto* spans = static_cast<const int*>(job.columns);
    const __m128i whole = _mm_set1_epi32(job.wholeX);
    const __m128i intoWeight = _mm_set1_epi32(job.intoWeight);
    const __m128i alsoWeight = _mm_set1_epi32(job.alsoWeight);
    for (int x = 0; x < job.width; ++x) {
        const int* span = spans + 4 * x;
        const std::uint32_t* p = job.row + span[0];
        __m128i sum = _mm_madd_epi16(lanesOf(p[0]), _mm_set1_epi32(span[1]));
        const int count = span[2];
        for (int k = 1; k <= count; ++k) {
            sum = _mm_add_epi32(sum, _mm_madd_epi16(lanesOf(p[k]), whole));
        }
        sum = _mm_add_epi32(sum, _mm_madd_epi16(lanesOf(p[count + 1]), _mm_set1_epi32(span[3])));
        const __m128i across = _mm_srli_epi32(sum, 4);
        auto* into = reinterpret_cast<__m128i*>(job.into + 4 * x);
        _mm_storeu_si128(into,
                         _mm_add_epi32(_mm_loadu_si128(into), _mm_mullo_epi32(across, intoWeight)));
        if (job.also != nullptr) {
            auto* also = reinterpret_cast<__m128i*>(job.also + 4 * x);
            _mm_storeu_si128(
                also, _mm_add_epi32(_mm_loadu_si128(also), _mm_mullo_epi32(across, alsoWeight)));
        }
    }
}

} // namespace
#endif

void SmoothShrink::addRow(const std::uint32_t* row, int sourceRow)
{
    const int y = m_intoRow[size_t(sourceRow)];
    if (y < 0) {
        return;
    }
    const int dw = m_target.width();
    const auto width = size_t(dw) * 4;
    std::uint32_t* into = m_sums.data() + size_t(y & 1) * width;
    const int alsoWeight = m_alsoWeight[size_t(sourceRow)];
    std::uint32_t* also = alsoWeight != 0 ? m_sums.data() + size_t((y + 1) & 1) * width : nullptr;
    const int intoWeight = m_intoWeight[size_t(sourceRow)];
#ifdef VERIMETRA_SHRINK_SSE4
    if (m_pairs > 0) {
        addRowPairs(m_pairs, PairJob{row, m_pairStart.data(), m_pairWeights.data(), dw, into, also,
                                     intoWeight, alsoWeight});
        return;
    }
    if (m_simd) {
        static_assert(sizeof(Span) == 4 * sizeof(int));
        addRowSse4(RowJob{row, m_columns.data(), dw, m_wholeX, into, also, intoWeight, alsoWeight});
        return;
    }
#endif
    for (int x = 0; x < dw; ++x) {
        const Span& span = m_columns[size_t(x)];
        const std::uint32_t* p = row + span.first;
        Lanes sum{};
        addPixel(sum, p[0], std::uint32_t(span.firstWeight));
        for (int k = 1; k <= span.whole; ++k) {
            addPixel(sum, p[k], std::uint32_t(m_wholeX));
        }
        addPixel(sum, p[span.whole + 1], std::uint32_t(span.lastWeight));
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t across = sum.v[c] >> 4;
            into[4 * x + c] += across * std::uint32_t(intoWeight);
            if (also != nullptr) {
                also[4 * x + c] += across * std::uint32_t(alsoWeight);
            }
        }
    }
}

void SmoothShrink::finishRow(int targetRow)
{
    const int dw = m_target.width();
    std::uint32_t* sums = m_sums.data() + size_t(targetRow & 1) * size_t(dw) * 4;
    auto* out = reinterpret_cast<std::uint32_t*>(m_result.scanLine(targetRow));
    for (int x = 0; x < dw; ++x) {
        const std::uint32_t* s = sums + 4 * x;
        out[x] = 0xff000000u | ((s[2] >> 24) << 16) | ((s[1] >> 24) << 8) | (s[0] >> 24);
    }
    std::fill(sums, sums + size_t(dw) * 4, 0u);
}

bool SmoothShrink::addRows(const uchar* rows, qsizetype stride, int count)
{
    Q_ASSERT(m_exact);
    if (m_rowsTaken == 0 && m_result.isNull()) {
        m_result = QImage(m_target, QImage::Format_RGB32);
        if (m_result.isNull()) {
            return false;
        }
        m_sums.assign(size_t(m_target.width()) * 8, 0u);
    }
    const int dh = m_target.height();
    for (int i = 0; i < count && m_rowsTaken < m_source.height(); ++i) {
        const int s = m_rowsTaken++;
        addRow(reinterpret_cast<const std::uint32_t*>(rows + qsizetype(i) * stride), s);
        while (m_rowsDone < dh && m_rows[size_t(m_rowsDone)].last() == s) {
            finishRow(m_rowsDone++);
        }
    }
    return true;
}

QImage SmoothShrink::result() const
{
    return m_rowsDone == m_target.height() ? m_result : QImage();
}

QImage SmoothShrink::shrink(const QImage& source, QSize target, ShrinkKernel kernel)
{
    if (source.format() != QImage::Format_RGB32) {
        return {};
    }
    SmoothShrink shrink(source.size(), target, kernel);
    if (!shrink.isExact() ||
        !shrink.addRows(source.constBits(), source.bytesPerLine(), source.height())) {
        return {};
    }
    return shrink.result();
}

} // namespace verimetra
