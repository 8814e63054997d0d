#pragma once

#include <QtGlobal>

namespace verimetra {

// The values of one leaf of a picture split into leaves, in the unit (lengths) and
// the unit squared (areas); its centroid in pixels of the picture measured, so that
// it can be found on that picture. A leaf's row carries them beside its name and area.
struct LeafValues
{
    int leaf = 0;             // the leaf's number in its picture, 1 for the first; 0: no leaf
    double holesArea = 0;     // unit^2: uncounted pixels the leaf encloses
    double filledArea = 0;    // unit^2: the leaf's area plus its holes
    double holesPercent = 0;  // holesArea as a percentage of filledArea
    double perimeter = 0;     // unit: the outer outline
    double length = 0;        // unit: the largest Feret diameter
    double width = 0;         // unit: the extent perpendicular to the length
    double circularity = 0;   // 4 pi area / perimeter^2: 1 for a disk, near 0 for a thin strip
    double solidity = 0;      // the area over the area of the convex hull: 1 for a convex leaf
    double aspectRatio = 0;   // the length over the width: 1 for a disk
    double centroidX = 0;     // pixels of the picture measured, from its left edge
    double centroidY = 0;     // pixels, from its top edge
    bool touchesEdge = false; // the leaf reaches the region's edge and may be cut off
    qint64 specks = 0;        // specks left out of this leaf's picture
    double specksArea = 0;    // unit^2, their total area
    qint64 edgeLeaves = 0;    // leaves at the region's edge left out of this leaf's picture
    double edgeArea = 0;      // unit^2, their total area
    double meanRed = -1;      // 0-255: the mean colour of the leaf's pixels in the picture
    double meanGreen = -1;    // measured (before conversion); -1: not known (rows of
    double meanBlue = -1;     // files written before it was kept)
    bool operator==(const LeafValues&) const = default;
};

} // namespace verimetra
