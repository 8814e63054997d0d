#pragma once

#include <QDateTime>
#include <QPolygonF>
#include <QRect>
#include <QString>

namespace verimetra {

// How a row's area was measured: enough for a reviewer to check or redo it.
struct Provenance
{
    static constexpr int NoThreshold = -1; // the region was not converted
    QString imageFile;                     // the image file measured, as it was opened
    QString unit;                          // the unit of the lengths; areas are in its square
    double pixelsPerUnit = 0;              // pixels of the picture measured per unit
    double knownLength = 0;                // the scale line's length in the unit, as typed
    int threshold = NoThreshold;           // the conversion's threshold
    QRect region;                          // the pixels counted, in pixels of the picture measured
    int measuredWidth = 0;                 // the picture measured, in pixels (the file's at
    int measuredHeight = 0;                // its full size in the batch, the fit's in the window)
    QDateTime measuredAt;                  // when the count was made; invalid: no provenance known
    QString programVersion;                // the version of the program that measured it
    QString colourRule;                    // the conversion's colour rule; empty: by level
    // The reference object that gave the scale, when one did: its known area (unit^2)
    // or the side of the square (unit) whose corners gave the plane, its area in
    // pixels, and the square's corners in pixels of the picture measured.
    double referenceArea = 0;
    double referenceSide = 0;
    double referencePixels = 0;
    QPolygonF referenceCorners;
    bool operator==(const Provenance&) const = default;
};

} // namespace verimetra
