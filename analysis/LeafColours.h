#pragma once

#include "analysis/LeafReport.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace verimetra {

// Sets the mean colour (meanRed, meanGreen, meanBlue) of each leaf of `report`: the
// mean of `original`'s pixels at the leaf's counted pixels in `counted` (as the
// count marked them). `original` is the picture before conversion, of the same size
// (Format_RGB32); without one the colours stay unknown. A leaf cut apart from
// touching ones has the colour sums the cut made of its pixels in the split's
// colours, which are to be `original`; without them its colour stays unknown.
void addLeafColours(LeafReport& report, const QImage& counted, const QImage& original);

// The sums of the colours of one run of counted pixels, taken before the conversion
// wrote over them.
struct RunColours
{
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;
};

// The sums of the colours of `count` pixels (Format_RGB32) from `pixels` on.
RunColours sumRunColours(const std::uint32_t* pixels, int count);

// The same mean colours from the runs of counted pixels of the picture measured
// (`counted`, as the split had them) and the sums of their colours as they were
// (`colours`, one for each run, in their order).
void addLeafColours(LeafReport& report, const CountedRuns& counted,
                    const std::vector<RunColours>& colours);

} // namespace verimetra
