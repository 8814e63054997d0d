#pragma once

#include "analysis/LeafReport.h"
#include "analysis/PlaneMap.h"
#include "analysis/Region.h"

#include <QImage>

#include <optional>

namespace verimetra {

// The area on the plane of the counted pixels of `span` in `counted` (as the count
// marked them): each pixel weighs its own area on the plane, taken at its centre.
double planeAreaOfCounted(const QImage& counted, const PixelSpan& span, const PlaneMap& plane);
// The same from the runs of counted pixels a count found.
double planeAreaOfCounted(const CountedRuns& runs, const PlaneMap& plane);
// The plane area of a leaf's own pixels in `counted` (of its runs in `runs` when
// given); none for a leaf with no connected set of its own (one cut from others).
std::optional<double> planeAreaOfLeaf(const QImage& counted, const LeafShape& leaf,
                                      const PlaneMap& plane, const CountedRuns* runs = nullptr);

// The leaves of `report` measured on the plane: each leaf's area is the sum of its
// pixels' areas on the plane (a leaf cut from touching ones: its pixels times the
// mean area on the plane of the pixels within its outline); its holes, perimeter,
// length and width are taken onto the plane along its outline; circularity and the
// aspect ratio follow from those. The specks and the leaves left out at the edge
// share by their pixels what the leaves leave of `countedArea` (unit^2, the plane
// area of the counted pixels that are no reference); without it each of their pixels
// weighs the plane area of a pixel at the middle of `span`. The centroids stay in
// pixels of the picture. Gives the counted area: the leaves', the specks' and the
// leaves' left out at the edge. `runs`, when given, are the runs of counted pixels
// the count found in `counted`, so that they are not looked for again.
double placeOnPlane(LeafReport& report, const QImage& counted, const PixelSpan& span,
                    const PlaneMap& plane, std::optional<double> countedArea = std::nullopt,
                    const CountedRuns* runs = nullptr);

} // namespace verimetra
