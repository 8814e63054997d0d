#pragma once

#include "analysis/AreaMeasurement.h"
#include "analysis/ColourRule.h"
#include "analysis/Conversion.h"
#include "analysis/CountThreads.h"
#include "analysis/LeafReport.h"
#include "analysis/LeafSplit.h"
#include "analysis/Provenance.h"
#include "analysis/ReferenceObject.h"
#include "analysis/Region.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace verimetra {

// How the pixels of a region are told apart:
// - Level: a pixel whose level is at most `threshold` is leaf, every other one
//   background;
// - Colour: a pixel of a leaf's colour is leaf (convertByColour()), by the automatic
//   rule joined with the examples in `colours`.
enum class PixelRuleKind
{
    Level,
    Colour,
};

struct PixelRule
{
    int threshold = ThresholdStart;
    PixelRuleKind kind = PixelRuleKind::Level;
    ColourExamples colours;
    QString colourSource; // the colour rule as the provenance gives it; empty: from `colours`
};

// The provenance's colour_rule of `rule`: empty for the level rule, else "auto",
// the examples, or the colours file and its SHA-256 (`colourSource`).
QString colourRuleOf(const PixelRule& rule);

// The scale of a measurement: `lineLength` pixels of the picture measured are
// `knownLength` of `unit`.
struct MeasureScale
{
    double lineLength = 0;
    double knownLength = 0;
    QString unit;

    // Pixels per unit; 0 without a known length.
    double pixelsPerUnit() const;
};

// The counted pixels of a region, and the pixels the count visited.
struct PixelCount
{
    std::int64_t pixels = 0;
    PixelSpan span;
};

// One measurement of a picture, as verimetra-batch asks for it whole; the window's
// steps ask for its parts one at a time, through the functions below.
struct MeasurementRequest
{
    RegionBounds region;
    MeasureScale scale;
    PixelRule rule;
    bool splitLeaves = true;
    double minLeafArea = 0; // unit^2; smaller sets of counted pixels are specks
    SplitOptions split;     // touching leaves cut apart, leaves at the edge left out
    QString imageFile;      // for the provenance
    // Memory for a copy of the picture's colours, kept from one measurement to the
    // next (a worker measuring file after file); none: a copy of its own.
    QImage* colourCopy = nullptr;
    // A reference object of known size in the picture: when set, the scale comes
    // from it, not from `scale` (whose unit is kept), and it is no leaf.
    ReferenceSpec reference;
    // Whether the conversion may take a second thread.
    CountThreads threads = CountThreads::MayAddOne;
    // Whether the picture is to be left converted and marked, as the count marks it.
    // A caller that does not look at it afterwards (the batch without the picture
    // for checking) may say no: where a measurement can do without writing over the
    // picture (with a reference), it is then left as it was.
    bool keepMarks = true;
};

struct MeasurementResult
{
    PixelCount count;
    AreaSteps steps;
    LeafReport leaves; // empty unless the request split leaves
    Provenance provenance;
    // With a reference: what was found, or why the picture could not be measured.
    QString error;
    std::optional<ReferenceObject> reference;
};

// "Convert": black and white by `rule` over the region; a large region by colour by
// two threads at once when `threads` allows.
void convertRegion(QImage& picture, const RegionBounds& region, const PixelRule& rule,
                   CountThreads threads = CountThreads::MayAddOne);
// "3. Calculate the leaf area": counts the black pixels of the region and marks
// them red, every other pixel of it white.
PixelCount countRegion(QImage& picture, const RegionBounds& region);
// The area of `counted` pixels of a picture of `size` at `scale` (lineLength > 0).
AreaSteps areaOfCount(QSize size, const MeasureScale& scale, std::int64_t counted);
// "Each leaf": the counted pixels of `span` in `counted` (as countRegion() left
// them) split into leaves of at least `minLeafArea` unit^2 as `options` say, with
// their values.
LeafReport reportLeaves(const QImage& counted, const PixelSpan& span, const MeasureScale& scale,
                        const AreaSteps& steps, double minLeafArea,
                        const SplitOptions& options = {});
// The same from the runs of counted pixels that the count found in `counted`.
LeafReport reportLeaves(const QImage& counted, const CountedRuns& runs, const MeasureScale& scale,
                        const AreaSteps& steps, double minLeafArea,
                        const SplitOptions& options = {});
// How a count was made, for the rows recorded from it: `threshold` is the
// conversion's (Provenance::NoThreshold when the region was not converted or was
// converted by colour), `colourRule` the colour rule's (colourRuleOf()).
Provenance makeProvenance(const QString& imageFile, const MeasureScale& scale, int threshold,
                          const PixelSpan& span, QSize picture, const QDateTime& at,
                          const QString& colourRule = {});
// Now, in local time with its offset from UTC fixed: the time as the user's clock
// showed it, written as such without a time-zone lookup for every row.
QDateTime measurementTime();

// The whole measurement in one call: the conversion, the count (in one pass over
// the pixels where both visit the same ones), the area, the leaves and the
// provenance, exactly as the steps above give them one after the other.
// `picture` (Format_RGB32) is converted and marked in place (unless the request says
// the marks need not be kept); the leaves' mean colours are of its pixels as they were
// before.
MeasurementResult measurePicture(QImage& picture, const MeasurementRequest& request);

// The scale a reference gives: its area in pixels against its known area, or, for a
// square of known side, the area its corners enclose against the side squared.
MeasureScale scaleOfReference(const ReferenceObject& reference, const ReferenceSpec& spec,
                              const QString& unit);
// The plane a reference square of known side gives; none otherwise.
std::optional<PlaneMap> planeOfReference(const ReferenceObject& reference,
                                         const ReferenceSpec& spec);
// Writes what the reference was into the provenance.
void addReferenceProvenance(Provenance& how, const ReferenceObject& reference,
                            const ReferenceSpec& spec);

} // namespace verimetra
