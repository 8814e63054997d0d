#pragma once

#include "analysis/LeafSplit.h"
#include "analysis/Region.h"

#include <QImage>

#include <cstdint>

namespace verimetra {

// Threshold range of the spinner.
inline constexpr int ThresholdMinimum = 100;
inline constexpr int ThresholdMaximum = 500;
inline constexpr int ThresholdStart = 300;

// Level of a colour value: red + green + blue/3, the third rounded to nearest
// (ties to even). 0 for black, 595 for white; -1 (outside) gives 595.
int colourLevel(int colourValue);

// One black-and-white pass over the part of `region` that lies on `picture`
// (Format_RGB32): a pixel whose level is at most `threshold` becomes black (0),
// every other one white (16777215). Pixels outside the region keep their colours.
void convertToBlackAndWhite(QImage& picture, const RegionBounds& region, int threshold);

// The conversion at `threshold` and the count of countAndMarkBlack() in one pass over
// `span`, for when both passes would visit the same pixels: the same pixels end red
// (counted) and white, and the count is the same.
std::int64_t convertCountAndMark(QImage& picture, const PixelSpan& span, int threshold);

// One row of convertCountAndMark() with the row left as it is: `count` pixels of
// `row` marked in `marks` as the pass would mark them. Returns the counted ones.
std::int64_t markCountedRow(const std::uint32_t* row, std::uint32_t* marks, int count,
                            int threshold);

// Marks `counted.span` of `picture` (Format_RGB32) as the count marks it: the pixels of
// the runs in `counted` red, every other one white; for a picture measured from the
// runs, its pixels read while it still had its colours.
void markCountedRuns(QImage& picture, const CountedRuns& counted);

} // namespace verimetra
