#pragma once

#include "analysis/CountThreads.h"
#include "analysis/Region.h"
#include "core/Result.h"

#include <QImage>

#include <array>
#include <cstdint>

namespace verimetra {

// How many pixels of a span have each level (0 .. 595, see colourLevel()).
using LevelHistogram = std::array<quint64, 596>;

// One read pass over the span's part of a Format_RGB32 picture; a large span is
// counted in two bands at once when `threads` allows.
LevelHistogram levelHistogram(const QImage& picture, const PixelSpan& span,
                              CountThreads threads = CountThreads::MayAddOne);

// A histogram counted a few rows at a time (while they are fresh in the cache, as a
// picture is decoded), on the calling thread: the spans added together give
// levelHistogram()'s histogram of them.
class LevelCounter
{
public:
    // Adds the levels of the span's part of a Format_RGB32 picture.
    void add(const QImage& picture, const PixelSpan& span);
    // The histogram of every pixel added so far.
    LevelHistogram histogram();

private:
    void flush();

    // Eight partial counts, so that neighbouring pixels of one level do not wait on
    // one another's increment; added to the total before any could pass 2^32.
    std::array<std::array<std::uint32_t, 596>, 8> m_parts{};
    qint64 m_sinceFlush = 0;
    LevelHistogram m_total{};
};

// The threshold that parts leaf from background in a histogram: the midpoint
// between the two main modes, the darker class's and the lighter's, where Otsu's
// method parts the classes. A pixel half leaf and half background has the level
// midway between leaf and paper, so with this threshold an edge pixel counts when at
// least half of it is leaf, and the edge's error cancels out. Otsu's own level is
// not taken: it moves with the classes' sizes and spreads (on small leaves, with
// much paper, towards the paper). Clamped to ThresholdMinimum .. ThresholdMaximum;
// ThresholdStart when the histogram is empty or holds one level only.
int otsuThreshold(const LevelHistogram& histogram);

// The suggested threshold of the span's pixels: otsuThreshold(levelHistogram()).
// Refused when the span holds fewer than two levels: any threshold would count all
// of it or none, so there is no leaf to tell from the background.
Result<int> suggestThreshold(const QImage& picture, const PixelSpan& span,
                             CountThreads threads = CountThreads::MayAddOne);
// The same of the histogram of the span's pixels.
Result<int> suggestThreshold(const LevelHistogram& histogram);

} // namespace verimetra
