#pragma once

#include "analysis/LeafSplit.h"

#include <QImage>
#include <QList>

namespace verimetra {

// Cuts `leaf`, one of the leaves splitLeaves() found in `picture` (Format_RGB32 or
// Format_ARGB32, marked by the count) over `span`, into the leaves that touch in it;
// gives the leaf itself when it is one leaf. The parts are measured as the split
// measures its leaves, in the picture's pixels; they are not numbered.
//
// The cut: a leaf is cut along the straight line between two sharp inward corners of
// its outline when that line is much narrower than the parts on both sides and the
// outline widens fast away from it on both sides, as where two blades overlap along
// a short stretch of margin, and the outline parts as a wedge from each corner; the
// bend into a lobe, a waist or a stalk is round or its neck is as wide as what lies
// beyond it, a hole is not on the outline, and the end of a pale vein turned into a
// slit is a sharp corner whose two sides run on side by side.
// Where `colours` (the picture as loaded, of the same size) is given and the two
// sides differ in colour, less sharp corners are enough.
QList<LeafShape> cutTouchingLeaves(const QImage& picture, const PixelSpan& span,
                                   const LeafShape& leaf, double minLeafPixels,
                                   const QImage* colours);

} // namespace verimetra
