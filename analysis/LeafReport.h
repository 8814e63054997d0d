#pragma once

#include "analysis/LeafSplit.h"
#include "analysis/LeafUnits.h"
#include "analysis/LeafValues.h"
#include "analysis/PlaneMap.h"

#include <QList>

#include <optional>

namespace verimetra {

// The counted pixels of the last measurement split into leaves, with each leaf's
// area and values in the unit; the leaves' areas, the specks' area and the area of
// the leaves left out at the edge add up to the measured area.
struct LeafReport
{
    LeafSplit split;          // in pixels of the picture measured
    PixelScale scale;         // of the measurement
    QList<double> areas;      // unit^2, one a leaf in the order of split.leaves
    QList<LeafValues> values; // likewise
    double specksArea = 0;    // unit^2
    double edgeArea = 0;      // unit^2, of the leaves left out at the edge (split.edgeLeaves)
    // The plane the leaves lie on, when a reference square gave it: the areas and
    // values are then on that plane (`scale` is the one at the square).
    std::optional<PlaneMap> plane;
};

} // namespace verimetra
