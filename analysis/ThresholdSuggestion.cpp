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

int otsuThreshold(const LevelHistogram& histogram)
{
    double total = 0;
    double sum = 0;
    for (size_t level = 0; level < histogram.size(); ++level) {
        total += double(histogram[level]);
        sum += double(level) * double(histogram[level]);
    }
    if (total == 0) {
        return ThresholdStart;
    }
    // A pixel at or below the threshold is leaf: the classes are 0..t and t+1..595.
    // Where several levels give the same separation (the empty levels between two
    // modes), the middle of them is taken.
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
    if (firstBest < 0) {
        return ThresholdStart;
    }
    const int threshold = (firstBest + lastBest) / 2;
    return std::clamp(threshold, ThresholdMinimum, ThresholdMaximum);
}

int suggestThreshold(const QImage& picture, const PixelSpan& span)
{
    return otsuThreshold(levelHistogram(picture, span));
}

} // namespace verimetra
