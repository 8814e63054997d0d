#pragma once

#include <QDateTime>
#include <QRect>
#include <QString>
#include <utility>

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
    bool operator==(const LeafValues&) const = default;
};

// How a row's area was measured: enough for a reviewer to check or redo it.
struct Provenance
{
    static constexpr int NoThreshold = -1; // the region was not converted
    QString imageFile;                     // the image file measured, as it was opened
    QString unit;                          // the unit of the lengths; areas are in its square
    double pixelsPerUnit = 0;              // working-picture pixels per unit, from the scale line
    double knownLength = 0;                // the scale line's length in the unit, as typed
    int threshold = NoThreshold;           // the conversion's threshold
    QRect region;                          // the pixels counted, in working-picture pixels
    QDateTime measuredAt;                  // when the count was made; invalid: no provenance known
    QString programVersion;                // the version of the program that measured it
    bool operator==(const Provenance&) const = default;
};

// One row of the results table. The classic results file keeps the name and the
// area; the CSV export keeps everything.
struct ResultRecord
{
    ResultRecord() = default;
    ResultRecord(QString name, double area) : name(std::move(name)), area(area) {}

    QString name;
    double area = 0;       // unit^2, the full value; NaN only on a row with an error
    LeafValues leaf;       // only a leaf's row has them
    Provenance provenance; // none for rows read from a classic file
    QString error;         // why a batch row's file was not measured (its area is
                           // then NaN); empty otherwise

    bool isLeaf() const { return leaf.leaf > 0; }
    bool hasProvenance() const { return provenance.measuredAt.isValid(); }
    bool operator==(const ResultRecord&) const = default;
};

} // namespace verimetra
