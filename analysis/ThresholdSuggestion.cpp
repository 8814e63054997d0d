#include "analysis/ThresholdSuggestion.h"

#include "analysis/Conversion.h"

#include <algorithm>
#include <cstdint>

namespace verimetra {

namespace {

// Level of a pixel exactly as colourLevel() gives it: blue / 3 rounded to nearest,
// ties to even (a third never ties, so rounding half up is the same).
constexpr std::array<quint8, 256> thirdTable()
{
    std::array<quint8, 256> table{};
    for (int b = 0; b < 256; ++b) {
        table[size_t(b)] = quint8((b + 1) / 3);
    }
    return table;
}
constexpr std::array<quint8, 256> Third = thirdTable();

} // namespace

LevelHistogram levelHistogram(const QImage& picture, const PixelSpan& span)
{
    LevelHistogram histogram{};
    if (span.isEmpty() || picture.isNull()) {
        return histogram;
    }
    // Four partial histograms, so that neighbouring pixels of the same level do not
    // wait on one another's increment.
    std::array<LevelHistogram, 4> parts{};
    const int count = span.x1 - span.x0 + 1;
    for (int y = span.y0; y <= span.y1; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)) + span.x0;
        auto level = [](std::uint32_t p) {
            return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + Third[p & 0xFF];
        };
        int x = 0;
        for (; x + 4 <= count; x += 4) {
            ++parts[0][level(row[x])];
            ++parts[1][level(row[x + 1])];
            ++parts[2][level(row[x + 2])];
            ++parts[3][level(row[x + 3])];
        }
        for (; x < count; ++x) {
            ++parts[0][level(row[x])];
        }
    }
    for (size_t i = 0; i < histogram.size(); ++i) {
        histogram[i] = parts[0][i] + parts[1][i] + parts[2][i] + parts[3][i];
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

} // namespace

int otsuThreshold(const LevelHistogram& histogram)
{
    const int split = otsuSplit(histogram);
    if (split < 0) {
        return ThresholdStart;
    }
    // A pixel a part p of which is leaf has the level p * leaf + (1 - p) * paper, so
    // the half-covered pixel sits midway between the two modes. A pixel at or below
    // the threshold counts: a level exactly at the middle counts, the next does not.
    const int dark = modeOf(histogram, 0, split);
    const int light = modeOf(histogram, split + 1, int(histogram.size()) - 1);
    const int threshold = (dark + light) / 2;
    return std::clamp(threshold, ThresholdMinimum, ThresholdMaximum);
}

int suggestThreshold(const QImage& picture, const PixelSpan& span)
{
    return otsuThreshold(levelHistogram(picture, span));
}

} // namespace verimetra
