#pragma once

#include "analysis/LeafSplit.h"
#include "analysis/Region.h"
#include "core/Result.h"

#include <QImage>
#include <QPoint>
#include <QPolygonF>
#include <QRect>

#include <array>

namespace verimetra {

// Which object of a picture is the reference of known size:
// - Square: the one square object (four straight sides of equal length at right
//   angles, seen from above or at a slant), whatever its colour;
// - Largest, Smallest: the largest or the smallest counted object.
enum class ReferenceKind
{
    None,
    Square,
    Largest,
    Smallest,
};

// The reference asked for and what is known of it.
struct ReferenceSpec
{
    ReferenceKind kind = ReferenceKind::None;
    // Its area in the unit squared: the scale comes from its area in pixels.
    double knownArea = 0;
    // The side of the square in the unit (kind Square): its corners give the scale
    // and the plane the leaves lie on. 0: only its area is known.
    double knownSide = 0;
    bool isSet() const { return kind != ReferenceKind::None; }
    bool correctsPerspective() const { return kind == ReferenceKind::Square && knownSide > 0; }
};

// The reference found in a picture, in pixels of the picture.
struct ReferenceObject
{
    double pixels = 0;   // its area in pixels, edge pixels counting by the part they cover
    QPolygonF outline;   // around it, for showing
    QRect bounds;        // the pixels it spans
    bool square = false; // it is a square, with four corners
    std::array<QPointF, 4> corners; // around it, to a fraction of a pixel
    int leaf = -1;            // its index among the split's leaves when it was counted, else -1
    qint64 countedPixels = 0; // its counted pixels (0 when it was not counted)
};

// Finds the reference among the objects of a measured picture: the leaves of
// `split` (of `span` in `counted`, the picture the count marked), and, with
// `beyondCounted` (a rule by colour that leaves a red or blue square out), the
// strongly coloured objects it did not count, found on every fourth row of
// `colours`, the picture as loaded. A square's area and corners are read from
// `colours`. Fails with the reason when no object fits, or several fit equally.
Result<ReferenceObject> findReference(const QImage& counted, const PixelSpan& span,
                                      const LeafSplit& split, const QImage& colours,
                                      ReferenceKind kind, bool beyondCounted);
// The same with the counted pixels taken from the runs the count found in
// `counted.span` (every row's), so that `colours` may be the measured picture itself
// before it is marked.
Result<ReferenceObject> findReference(const CountedRuns& counted, const LeafSplit& split,
                                      const QImage& colours, ReferenceKind kind,
                                      bool beyondCounted);

// The object of `colours` under the point `at` (a click inside it): its outline, its
// area in pixels, and, when it is a square, its corners. Fails when the point lies
// on no object that stands apart from what is around it.
Result<ReferenceObject> referenceAt(const QImage& colours, QPoint at);

} // namespace verimetra
