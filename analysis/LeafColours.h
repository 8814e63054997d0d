#pragma once

#include "analysis/LeafReport.h"

#include <QImage>

namespace verimetra {

// Sets the mean colour (meanRed, meanGreen, meanBlue) of each leaf of `report`: the
// mean of `original`'s pixels at the leaf's counted pixels in `counted` (as the
// count marked them). `original` is the picture before conversion, of the same size
// (Format_RGB32); without one the colours stay unknown. A leaf cut apart from
// touching ones has the colour sums the cut made of its pixels in the split's
// colours, which are to be `original`; without them its colour stays unknown.
void addLeafColours(LeafReport& report, const QImage& counted, const QImage& original);

} // namespace verimetra
