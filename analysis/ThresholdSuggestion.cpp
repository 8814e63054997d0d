#include "analysis/ThresholdSuggestion.h"

#include "analysis/Conversion.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>

namespace verimetra {

namespace {

// The levels of `count` pixels of 0xffRRGGBB into `levels`: red + green + blue / 3
// rounded, with the third as (blue + 1) * 171 >> 9, exact for 0 .. 255. Written for
// the vectoriser; the AVX2 clone is picked at run time.
__attribute__((target_clones("avx2", "default"))) void levelsOfRow(const std::uint32_t* row,
                                                                   std::uint16_t* levels, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = row[i];
        levels[i] = std::uint16_t(((p >> 16) & 0xFFu) + ((p >> 8) & 0xFFu) +
                                  ((((p & 0xFFu) + 1u) * 171u) >> 9));
    }
}

// The histogram of the span's rows, on the calling thread.
LevelHistogram histogramOfRows(const QImage& picture, const PixelSpan& span)
{
    LevelCounter counter;
    counter.add(picture, span);
    return counter.histogram();
}

// Below this many pixels a second thread costs more than it saves.
constexpr qint64 PixelsWorthAThread = qint64(1) << 21;

} // namespace

void LevelCounter::add(const QImage& picture, const PixelSpan& span)
{
    if (span.isEmpty() || picture.isNull()) {
        return;
    }
    // The levels of a row are worked out together, then counted into eight partial
    // histograms so that neighbouring pixels of the same level do not wait on one
    // another's increment. 32-bit counts: a row adds at most its width to each.
    constexpr int Chunk = 1024;
    std::uint16_t levels[Chunk];
    const int width = span.x1 - span.x0 + 1;
    for (int y = span.y0; y <= span.y1; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)) + span.x0;
        for (int x0 = 0; x0 < width; x0 += Chunk) {
            const int count = std::min(Chunk, width - x0);
            levelsOfRow(row + x0, levels, count);
            int i = 0;
            for (; i + 8 <= count; i += 8) {
                ++m_parts[0][levels[i]];
                ++m_parts[1][levels[i + 1]];
                ++m_parts[2][levels[i + 2]];
                ++m_parts[3][levels[i + 3]];
                ++m_parts[4][levels[i + 4]];
                ++m_parts[5][levels[i + 5]];
                ++m_parts[6][levels[i + 6]];
                ++m_parts[7][levels[i + 7]];
            }
            for (; i < count; ++i) {
                ++m_parts[0][levels[i]];
            }
        }
        // Before any partial count could pass 2^32.
        m_sinceFlush += width;
        if (m_sinceFlush > (qint64(1) << 30)) {
            flush();
        }
    }
}

void LevelCounter::flush()
{
    for (const auto& part : m_parts) {
        for (size_t i = 0; i < m_total.size(); ++i) {
            m_total[i] += part[i];
        }
    }
    m_parts = {};
    m_sinceFlush = 0;
}

LevelHistogram LevelCounter::histogram()
{
    flush();
    return m_total;
}

LevelHistogram levelHistogram(const QImage& picture, const PixelSpan& span, CountThreads threads)
{
    if (span.isEmpty() || picture.isNull()) {
        return LevelHistogram{};
    }
    // The counting is bound by the increments, not by memory: a full-resolution scan
    // is counted in two bands at once, the lower one on a thread of its own.
    const qint64 pixels = qint64(span.x1 - span.x0 + 1) * (span.y1 - span.y0 + 1);
    if (threads == CountThreads::CallerOnly || pixels < PixelsWorthAThread ||
        std::thread::hardware_concurrency() < 2 || span.y1 == span.y0) {
        return histogramOfRows(picture, span);
    }
    const int middle = span.y0 + (span.y1 - span.y0 + 1) / 2;
    LevelHistogram lower{};
    std::thread helper;
    try {
        helper = std::thread([&picture, &lower, span, middle] {
            lower = histogramOfRows(picture, PixelSpan{span.x0, middle, span.x1, span.y1});
        });
    } catch (const std::system_error&) {
        return histogramOfRows(picture, span); // no thread to be had: one band
    }
    LevelHistogram histogram =
        histogramOfRows(picture, PixelSpan{span.x0, span.y0, span.x1, middle - 1});
    helper.join();
    for (size_t i = 0; i < histogram.size(); ++i) {
        histogram[i] += lower[i];
    }
    return histogram;
}

namespace {

// Otsu's split: the last level of the darker class, or -1 when the histogram holds
// fewer than two levels. Where several levels part the classes equally well (the
// empty levels between two modes), the middle of them is taken.
int otsuSplit(const LevelHistogram& histogram)
{
    double total = 0;
    double sum = 0;
    for (size_t level = 0; level < histogram.size(); ++level) {
        total += double(histogram[level]);
        sum += double(level) * double(histogram[level]);
    }
    double below = 0;
    double belowSum = 0;
    double best = -1;
    int firstBest = -1;
    int lastBest = -1;
    for (int t = 0; t + 1 < int(histogram.size()); ++t) {
        below += double(histogram[size_t(t)]);
        belowSum += double(t) * double(histogram[size_t(t)]);
        const double above = total - below;
        if (below == 0 || above == 0) {
            continue;
        }
        const double meanBelow = belowSum / below;
        const double meanAbove = (sum - belowSum) / above;
        const double separation = below * above * (meanAbove - meanBelow) * (meanAbove - meanBelow);
        if (separation > best * (1 + 1e-12)) {
            best = separation;
            firstBest = t;
            lastBest = t;
        } else if (separation >= best * (1 - 1e-12)) {
            lastBest = t;
        }
    }
    return firstBest < 0 ? -1 : (firstBest + lastBest) / 2;
}

// The most frequent level in first .. last, the counts smoothed first over the
// neighbouring levels (a triangle of weights 5, 4, .., 1) so that noise and JPEG's
// ripples do not pick a stray spike; the middle of a run of equal best values.
int modeOf(const LevelHistogram& histogram, int first, int last)
{
    constexpr int Half = 4;
    quint64 best = 0;
    int firstBest = first;
    int lastBest = first;
    for (int level = first; level <= last; ++level) {
        quint64 smoothed = 0;
        for (int i = std::max(first, level - Half); i <= std::min(last, level + Half); ++i) {
            smoothed += histogram[size_t(i)] * quint64(Half + 1 - std::abs(i - level));
        }
        if (smoothed > best) {
            best = smoothed;
            firstBest = level;
            lastBest = level;
        } else if (smoothed == best && lastBest == level - 1) {
            lastBest = level;
        }
    }
    return (firstBest + lastBest) / 2;
}

// The midpoint between the modes on either side of Otsu's `split` (0 or more).
int thresholdAtSplit(const LevelHistogram& histogram, int split)
{
    // A pixel a part p of which is leaf has the level p * leaf + (1 - p) * paper, so
    // the half-covered pixel sits midway between the two modes. A pixel at or below
    // the threshold counts: a level exactly at the middle counts, the next does not.
    const int dark = modeOf(histogram, 0, split);
    const int light = modeOf(histogram, split + 1, int(histogram.size()) - 1);
    const int threshold = (dark + light) / 2;
    return std::clamp(threshold, ThresholdMinimum, ThresholdMaximum);
}

class SuggestionText
{
    Q_DECLARE_TR_FUNCTIONS(ThresholdSuggestion)

public:
    static QString oneLevel()
    {
        return tr("Every pixel of the region has the same level: there is no leaf to tell "
                  "from the background.");
    }
};

} // namespace

int otsuThreshold(const LevelHistogram& histogram)
{
    const int split = otsuSplit(histogram);
    return split < 0 ? ThresholdStart : thresholdAtSplit(histogram, split);
}

Result<int> suggestThreshold(const QImage& picture, const PixelSpan& span, CountThreads threads)
{
    return suggestThreshold(levelHistogram(picture, span, threads));
}

Result<int> suggestThreshold(const LevelHistogram& histogram)
{
    const int split = otsuSplit(histogram);
    if (split < 0) {
        return failed(SuggestionText::oneLevel());
    }
    return thresholdAtSplit(histogram, split);
}

} // namespace verimetra
