#include "analysis/Conversion.h"

#include "analysis/PixelPass.h"
#include "analysis/Rounding.h"

#include <algorithm>
#include <cstdint>

namespace verimetra {

namespace {

// Level bound on the integer identity
//   red + green + round(blue / 3) <= T   <=>   3 red + 3 green + blue <= 3 T + 1,
// which holds because blue / 3 never ends in .5. The sum lies in 0 .. 1785, so the
// bound is clamped into -1 .. 1785 and any threshold fits a 32-bit compare.
std::int32_t levelBound(int threshold)
{
    const std::int64_t bound = 3 * static_cast<std::int64_t>(threshold) + 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(bound, -1, 1785));
}

// One row of the pass: `count` pixels of 0xffRRGGBB from `src` to `dst` (which may be
// the same row). Written for the vectoriser; the AVX2 clone is picked at run time.
__attribute__((target_clones("avx2", "default"))) void
thresholdRow(const std::uint32_t* src, std::uint32_t* dst, int count, std::int32_t bound)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = src[i];
        const auto sum = static_cast<std::int32_t>(3u * (((v >> 16) & 0xFFu) + ((v >> 8) & 0xFFu)) +
                                                   (v & 0xFFu));
        dst[i] = sum <= bound ? 0xFF000000u : 0xFFFFFFFFu;
    }
}

// One row of the fused pass: a pixel whose level is at most the threshold is counted
// and turns red (0xffff0000), every other one white, exactly as the conversion (to
// 0xff000000 or 0xffffffff) followed by the count (0 to red, others to white) leaves
// it.
__attribute__((target_clones("avx2", "default"))) std::int64_t
convertCountRow(std::uint32_t* row, int count, std::int32_t bound)
{
    std::uint32_t counted = 0; // a row holds fewer than 2^31 pixels
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = row[i];
        const auto sum = static_cast<std::int32_t>(3u * (((v >> 16) & 0xFFu) + ((v >> 8) & 0xFFu)) +
                                                   (v & 0xFFu));
        const bool leaf = sum <= bound;
        row[i] = leaf ? 0xFFFF0000u : 0xFFFFFFFFu;
        counted += leaf ? 1u : 0u;
    }
    return counted;
}

// The same for a row left as it is: the marks go to `marks`.
__attribute__((target_clones("avx2", "default"))) std::int64_t
markRow(const std::uint32_t* row, std::uint32_t* marks, int count, std::int32_t bound)
{
    std::uint32_t counted = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = row[i];
        const auto sum = static_cast<std::int32_t>(3u * (((v >> 16) & 0xFFu) + ((v >> 8) & 0xFFu)) +
                                                   (v & 0xFFu));
        const bool leaf = sum <= bound;
        marks[i] = leaf ? 0xFFFF0000u : 0xFFFFFFFFu;
        counted += leaf ? 1u : 0u;
    }
    return counted;
}

} // namespace

int colourLevel(int colourValue)
{
    const int red = colourValue & 0xFF;
    const int green = (colourValue & 0xFF00) >> 8;
    const int blue = (colourValue & 0xFF0000) >> 16;
    return red + green + static_cast<int>(roundHalfEven(blue / 3.0));
}

void convertToBlackAndWhite(QImage& picture, const RegionBounds& region, int threshold)
{
    if (picture.isNull()) {
        return;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }
    const PixelSpan span = conversionSpan(region, picture.size());
    if (span.isEmpty()) {
        return;
    }
    const std::int32_t bound = levelBound(threshold);
    detail::rewriteSpan(picture, span,
                        [bound](const std::uint32_t* src, std::uint32_t* dst, int count) {
                            thresholdRow(src, dst, count, bound);
                        });
}

std::int64_t convertCountAndMark(QImage& picture, const PixelSpan& span, int threshold)
{
    if (picture.isNull() || span.isEmpty()) {
        return 0;
    }
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }
    const std::int32_t bound = levelBound(threshold);
    std::int64_t total = 0;
    detail::rewriteSpan(picture, span,
                        [&total, bound](const std::uint32_t*, std::uint32_t* dst, int count) {
                            total += convertCountRow(dst, count, bound);
                        });
    return total;
}

std::int64_t markCountedRow(const std::uint32_t* row, std::uint32_t* marks, int count,
                            int threshold)
{
    return markRow(row, marks, count, levelBound(threshold));
}

void markCountedRuns(QImage& picture, const CountedRuns& counted)
{
    const PixelSpan& span = counted.span;
    const int rows = span.y1 - span.y0 + 1;
    if (span.isEmpty() || span.x0 < 0 || span.y0 < 0 || span.x1 >= picture.width() ||
        span.y1 >= picture.height() || picture.format() != QImage::Format_RGB32 ||
        counted.rowStart.size() != size_t(rows) + 1) {
        return;
    }
    uchar* bits = picture.bits();
    if (!bits) {
        return; // no memory to detach into: the picture stays as it was
    }
    const qsizetype stride = picture.bytesPerLine();
    for (int r = 0; r < rows; ++r) {
        auto* row = reinterpret_cast<std::uint32_t*>(bits + (span.y0 + r) * stride);
        int x = span.x0;
        for (int k = counted.rowStart[size_t(r)]; k < counted.rowStart[size_t(r) + 1]; ++k) {
            const PixelRange& run = counted.runs[size_t(k)];
            detail::streamFill(row + x, 0xFFFFFFFFu, run.first - x);
            detail::streamFill(row + run.first, 0xFFFF0000u, run.last - run.first + 1);
            x = run.last + 1;
        }
        detail::streamFill(row + x, 0xFFFFFFFFu, span.x1 + 1 - x);
    }
    detail::finishStreaming();
}

} // namespace verimetra
