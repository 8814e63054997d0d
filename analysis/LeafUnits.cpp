#include "analysis/LeafUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace verimetra {

double leafArea(const LeafShape& leaf, const PixelScale& scale)
{
    return double(leaf.pixels) * scale.areaPerPixel;
}

LeafValues leafValues(const LeafShape& leaf, const LeafSplit& split, const PixelScale& scale)
{
    LeafValues values;
    values.leaf = leaf.number;
    values.holesArea = double(leaf.holePixels) * scale.areaPerPixel;
    values.filledArea = double(leaf.pixels + leaf.holePixels) * scale.areaPerPixel;
    // In pixels, so that a zero scale gives 0 % rather than no number.
    values.holesPercent = 100.0 * double(leaf.holePixels) / double(leaf.pixels + leaf.holePixels);
    values.perimeter = leaf.perimeter * scale.lengthPerPixel;
    values.length = leaf.length * scale.lengthPerPixel;
    values.width = leaf.width * scale.lengthPerPixel;
    // The shape, in pixels, so that it does not depend on the scale:
    // circularity is 4 pi area / perimeter^2, at most 1 (a disk), low for a lobed or thin leaf;
    values.circularity = leaf.perimeter > 0
                             ? std::min(1.0, 4 * std::numbers::pi * double(leaf.pixels) /
                                                 (leaf.perimeter * leaf.perimeter))
                             : 0;
    // solidity is the area over the area of the convex hull, 1 for a convex leaf, low for a
    // lobed or toothed one;
    values.solidity = leaf.hullArea > 0 ? std::min(1.0, double(leaf.pixels) / leaf.hullArea) : 0;
    // the aspect ratio is the length over the width, 1 for a disk.
    values.aspectRatio = leaf.width > 0 ? leaf.length / leaf.width : 0;
    values.centroidX = leaf.centroid.x();
    values.centroidY = leaf.centroid.y();
    values.touchesEdge = leaf.touchesEdge;
    values.specks = split.specks;
    values.specksArea = double(split.speckPixels) * scale.areaPerPixel;
    values.edgeLeaves = split.edgeLeaves;
    values.edgeArea = double(split.edgePixels) * scale.areaPerPixel;
    return values;
}

double minLeafPixels(double minLeafArea, const PixelScale& scale)
{
    if (!(minLeafArea > 0)) {
        return 0;
    }
    if (!(scale.areaPerPixel > 0)) {
        return std::numeric_limits<double>::infinity();
    }
    // The fewest whole pixels whose area, as leafArea() gives it, is not below the
    // minimum: the quotient alone may miss it by a rounding.
    double pixels = std::ceil(minLeafArea / scale.areaPerPixel);
    if (!(pixels < 9.0e15)) {
        return pixels;
    }
    while (pixels > 1 && (pixels - 1) * scale.areaPerPixel >= minLeafArea) {
        pixels -= 1;
    }
    while (pixels * scale.areaPerPixel < minLeafArea) {
        pixels += 1;
    }
    return pixels;
}

} // namespace verimetra
