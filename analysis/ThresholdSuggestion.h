#pragma once

#include "analysis/Region.h"

#include <QImage>

#include <array>

namespace verimetra {

// How many pixels of a span have each level (0 .. 595, see colourLevel()).
using LevelHistogram = std::array<quint64, 596>;

// One read pass over the span's part of a Format_RGB32 picture.
LevelHistogram levelHistogram(const QImage& picture, const PixelSpan& span);

// The threshold that parts leaf from background in a histogram, by Otsu's method:
// the level that makes the two classes' means furthest apart, weighted by their
// sizes. A pixel half leaf and half background has the level midway between the
// two, and for two well-separated modes Otsu's level lies there, so such pixels
// count half the time: the edge's error cancels out instead of always falling on
// one side. Clamped to ThresholdMinimum .. ThresholdMaximum; ThresholdStart when
// the histogram is empty or holds one level only.
int otsuThreshold(const LevelHistogram& histogram);

// The suggested threshold of the span's pixels: otsuThreshold(levelHistogram()).
int suggestThreshold(const QImage& picture, const PixelSpan& span);

} // namespace verimetra
