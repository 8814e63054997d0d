#include "analysis/Measurement.h"

#include "analysis/LeafColours.h"
#include "analysis/LeafSplit.h"
#include "analysis/LeafUnits.h"
#include "analysis/PlaneMeasure.h"

#include <cmath>
#include <cstring>

namespace verimetra {

double MeasureScale::pixelsPerUnit() const
{
    return knownLength != 0 ? lineLength / std::abs(knownLength) : 0;
}

QString colourRuleOf(const PixelRule& rule)
{
    if (rule.kind == PixelRuleKind::Level) {
        return {};
    }
    return rule.colourSource.isEmpty() ? colourRuleText(rule.colours) : rule.colourSource;
}

void convertRegion(QImage& picture, const RegionBounds& region, const PixelRule& rule,
                   CountThreads threads)
{
    switch (rule.kind) {
    case PixelRuleKind::Level:
        convertToBlackAndWhite(picture, region, rule.threshold);
        break;
    case PixelRuleKind::Colour:
        convertByColour(picture, region, rule.colours, threads);
        break;
    }
}

PixelCount countRegion(QImage& picture, const RegionBounds& region)
{
    PixelCount count;
    count.pixels = countAndMarkBlack(picture, region);
    count.span = countSpan(region, picture.size());
    return count;
}

AreaSteps areaOfCount(QSize size, const MeasureScale& scale, std::int64_t counted)
{
    return computeArea(float(size.width()), float(size.height()), scale.lineLength,
                       scale.knownLength, double(counted));
}

namespace {

// The values of the leaves of `report.split`.
void addLeafValues(LeafReport& report)
{
    for (const LeafShape& leaf : report.split.leaves) {
        report.areas.append(leafArea(leaf, report.scale));
        report.values.append(leafValues(leaf, report.split, report.scale));
    }
    report.specksArea = double(report.split.speckPixels) * report.scale.areaPerPixel;
    report.edgeArea = double(report.split.edgePixels) * report.scale.areaPerPixel;
}

PixelScale scaleOfReport(const MeasureScale& scale, const AreaSteps& steps)
{
    PixelScale pixels;
    pixels.areaPerPixel = steps.areaPerPixel;
    pixels.lengthPerPixel = std::abs(scale.knownLength) / scale.lineLength;
    return pixels;
}

} // namespace

LeafReport reportLeaves(const QImage& counted, const PixelSpan& span, const MeasureScale& scale,
                        const AreaSteps& steps, double minLeafArea, const SplitOptions& options)
{
    LeafReport report;
    report.scale = scaleOfReport(scale, steps);
    report.split = splitLeaves(counted, span, minLeafPixels(minLeafArea, report.scale), options);
    addLeafValues(report);
    return report;
}

LeafReport reportLeaves(const QImage& counted, const CountedRuns& runs, const MeasureScale& scale,
                        const AreaSteps& steps, double minLeafArea, const SplitOptions& options)
{
    LeafReport report;
    report.scale = scaleOfReport(scale, steps);
    report.split = splitLeaves(counted, runs, minLeafPixels(minLeafArea, report.scale), options);
    addLeafValues(report);
    return report;
}

Provenance makeProvenance(const QString& imageFile, const MeasureScale& scale, int threshold,
                          const PixelSpan& span, QSize picture, const QDateTime& at,
                          const QString& colourRule)
{
    Provenance how;
    how.colourRule = colourRule;
    how.imageFile = imageFile;
    how.unit = scale.unit;
    how.knownLength = scale.knownLength;
    how.pixelsPerUnit = scale.pixelsPerUnit();
    how.threshold = threshold;
    how.region = QRect(QPoint(span.x0, span.y0), QPoint(span.x1, span.y1));
    how.measuredWidth = picture.width();
    how.measuredHeight = picture.height();
    how.measuredAt = at;
    how.programVersion = QStringLiteral(VERIMETRA_VERSION);
    return how;
}

QDateTime measurementTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc());
}

namespace {

// `from`'s pixels into `to`, in `to`'s own memory when it has the size and format
// and shares it with no other picture. A null `to` when no memory can be had.
void copyPicture(const QImage& from, QImage& to)
{
    if (to.size() != from.size() || to.format() != from.format() || !to.isDetached()) {
        to = QImage(from.size(), from.format());
    }
    if (to.isNull()) {
        return;
    }
    const qsizetype rowBytes = qsizetype(from.width()) * 4;
    for (int y = 0; y < from.height(); ++y) {
        std::memcpy(to.scanLine(y), from.constScanLine(y), size_t(rowBytes));
    }
}

// The reference's area in pixels: for a square of known side, the area its corners
// enclose (the plane is drawn through them); otherwise the pixels it covers.
double pixelsOfReference(const ReferenceObject& reference, const ReferenceSpec& spec)
{
    if (spec.correctsPerspective() && reference.square) {
        return shoelaceArea(QPolygonF({reference.corners[0], reference.corners[1],
                                       reference.corners[2], reference.corners[3]}));
    }
    return reference.pixels;
}

// Sets of counted pixels smaller than this are left out of the split made before the
// scale is known: no reference and, at any useful scale, no leaf is that small.
constexpr double FirstSplitPixels = 9;

// The rest of measurePicture() with a reference: the split first, the reference
// among its objects, the scale (and the plane) from it, then the leaves without it.
// With the `runs` of counted pixels the count found and the sums of their `colours`
// as they were, the picture is still unmarked: the split is made from the runs, the
// reference read from the picture's colours, and the picture marked after that when
// the marks are to be kept (what follows takes the counted pixels from the runs).
// Otherwise the picture is marked and `original` is the picture as it was.
void measureWithReference(QImage& picture, const MeasurementRequest& request,
                          const QImage& original, const SplitOptions& split,
                          const CountedRuns* runs, const std::vector<RunColours>* colours,
                          MeasurementResult& result)
{
    const ReferenceSpec& spec = request.reference;
    const PixelSpan span = result.count.span;
    const bool byColour = request.rule.kind == PixelRuleKind::Colour;
    LeafSplit found;
    const Result<ReferenceObject> reference = [&]() {
        if (!runs) {
            found = splitLeaves(picture, span, FirstSplitPixels, split);
            return findReference(picture, span, found, original, spec.kind, byColour);
        }
        found = splitLeaves(*runs, FirstSplitPixels, split.excludeEdge);
        Result<ReferenceObject> seen = findReference(*runs, found, picture, spec.kind, byColour);
        if (request.keepMarks) {
            markCountedRuns(picture, *runs);
        }
        return seen;
    }();
    if (!reference.ok()) {
        result.error = reference.error();
        return;
    }
    const ReferenceObject& object = reference.value();
    result.reference = object;
    const MeasureScale scale = scaleOfReference(object, spec, request.scale.unit);
    const std::optional<PlaneMap> plane = planeOfReference(object, spec);

    // The counted pixels' area on the plane, the reference's left out: the leaves are
    // measured exactly, the specks and the leaves at the edge share the rest.
    std::optional<double> countedOnPlane;
    if (plane) {
        countedOnPlane =
            runs ? planeAreaOfCounted(*runs, *plane) : planeAreaOfCounted(picture, span, *plane);
        if (object.leaf >= 0 && object.leaf < found.leaves.size()) {
            const LeafShape& square = found.leaves[object.leaf];
            *countedOnPlane -=
                planeAreaOfLeaf(picture, square, *plane, runs)
                    .value_or(double(square.pixels) *
                              plane->areaAt(square.centroid.x(), square.centroid.y()));
        }
    }
    // The reference is no leaf: its pixels leave the count.
    if (object.leaf >= 0 && object.leaf < found.leaves.size()) {
        found.countedPixels -= found.leaves[object.leaf].pixels;
        found.leaves.removeAt(object.leaf);
    }
    result.steps = areaOfCount(picture.size(), scale, result.count.pixels - object.countedPixels);

    LeafReport& report = result.leaves;
    report.scale.areaPerPixel = result.steps.areaPerPixel;
    report.scale.lengthPerPixel = std::abs(scale.knownLength) / scale.lineLength;
    // The leaves smaller than the smallest leaf, now that it is known in pixels, are
    // specks.
    const double minPixels = minLeafPixels(request.minLeafArea, report.scale);
    found.leaves.removeIf([&](const LeafShape& leaf) {
        if (double(leaf.pixels) < minPixels) {
            ++found.specks;
            found.speckPixels += leaf.pixels;
            return true;
        }
        return false;
    });
    numberLeavesRowByRow(found.leaves);
    report.split = std::move(found);
    for (const LeafShape& leaf : std::as_const(report.split.leaves)) {
        report.areas.append(leafArea(leaf, report.scale));
        report.values.append(leafValues(leaf, report.split, report.scale));
    }
    report.specksArea = double(report.split.speckPixels) * report.scale.areaPerPixel;
    report.edgeArea = double(report.split.edgePixels) * report.scale.areaPerPixel;
    if (plane) {
        // Each leaf's pixels by their own areas on the plane; the reference is out of
        // the split already.
        report.plane = plane;
        result.steps.measuredArea =
            placeOnPlane(report, picture, span, *plane, countedOnPlane, runs);
    }
    if (runs && colours) {
        addLeafColours(report, *runs, *colours);
    } else {
        addLeafColours(report, picture, original);
    }
}

// The conversion at `threshold` and the count over `span` row by row, each row's
// runs of counted pixels found and the colours they had summed while the row is in
// the cache: the split then finds the runs here, and the leaves' colours need no copy
// of the picture.
std::int64_t convertCountAndFindRuns(QImage& picture, const PixelSpan& span, int threshold,
                                     CountedRuns& counted, std::vector<RunColours>& colours)
{
    startCountedRuns(counted, span);
    colours.clear();
    const int width = span.x1 - span.x0 + 1;
    std::vector<std::uint32_t> before(static_cast<size_t>(width));
    std::int64_t total = 0;
    for (int y = span.y0; y <= span.y1; ++y) {
        const auto* pixels =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)) + span.x0;
        std::memcpy(before.data(), pixels, size_t(width) * sizeof(std::uint32_t));
        total += convertCountAndMark(picture, PixelSpan{span.x0, y, span.x1, y}, threshold);
        const size_t first = counted.runs.size();
        appendCountedRow(counted, picture, y);
        for (size_t k = first; k < counted.runs.size(); ++k) {
            colours.push_back(sumRunColours(before.data() + (counted.runs[k].first - span.x0),
                                            counted.runs[k].last - counted.runs[k].first + 1));
        }
    }
    return total;
}

// The same count, runs and colour sums with the picture left as it is: each row's
// marks go to a row of their own. The row is first copied out whole (the copy draws
// it from memory faster than the pass's own reads do), then read from the copy.
std::int64_t countAndFindRuns(const QImage& picture, const PixelSpan& span, int threshold,
                              CountedRuns& counted, std::vector<RunColours>& colours)
{
    startCountedRuns(counted, span);
    colours.clear();
    const int width = span.x1 - span.x0 + 1;
    std::vector<std::uint32_t> row(static_cast<size_t>(width));
    std::vector<std::uint32_t> marks(static_cast<size_t>(width));
    std::int64_t total = 0;
    for (int y = span.y0; y <= span.y1; ++y) {
        std::memcpy(row.data(),
                    reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y)) + span.x0,
                    size_t(width) * sizeof(std::uint32_t));
        const std::uint32_t* pixels = row.data();
        total += markCountedRow(pixels, marks.data(), width, threshold);
        const size_t first = counted.runs.size();
        appendCountedRow(counted, marks.data());
        for (size_t k = first; k < counted.runs.size(); ++k) {
            colours.push_back(sumRunColours(pixels + (counted.runs[k].first - span.x0),
                                            counted.runs[k].last - counted.runs[k].first + 1));
        }
    }
    return total;
}

} // namespace

MeasureScale scaleOfReference(const ReferenceObject& reference, const ReferenceSpec& spec,
                              const QString& unit)
{
    MeasureScale scale;
    scale.unit = unit;
    scale.lineLength = std::sqrt(pixelsOfReference(reference, spec));
    scale.knownLength = spec.correctsPerspective() ? spec.knownSide : std::sqrt(spec.knownArea);
    return scale;
}

std::optional<PlaneMap> planeOfReference(const ReferenceObject& reference,
                                         const ReferenceSpec& spec)
{
    if (!spec.correctsPerspective() || !reference.square) {
        return std::nullopt;
    }
    return PlaneMap::fromSquare(reference.corners, spec.knownSide);
}

void addReferenceProvenance(Provenance& how, const ReferenceObject& reference,
                            const ReferenceSpec& spec)
{
    how.referencePixels = pixelsOfReference(reference, spec);
    if (spec.correctsPerspective()) {
        how.referenceSide = spec.knownSide;
        how.referenceCorners = QPolygonF({reference.corners[0], reference.corners[1],
                                          reference.corners[2], reference.corners[3]});
    } else {
        how.referenceArea = spec.knownArea;
        if (reference.square) {
            how.referenceCorners = QPolygonF({reference.corners[0], reference.corners[1],
                                              reference.corners[2], reference.corners[3]});
        }
    }
}

MeasurementResult measurePicture(QImage& picture, const MeasurementRequest& request)
{
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }
    MeasurementResult result;
    const bool byLevel = request.rule.kind == PixelRuleKind::Level;
    const PixelSpan converted = conversionSpan(request.region, picture.size());
    const PixelSpan counted = countSpan(request.region, picture.size());
    const bool oneSpan = converted.x0 == counted.x0 && converted.y0 == counted.y0 &&
                         converted.x1 == counted.x1 && converted.y1 == counted.y1;
    const bool withReference = request.reference.isSet();
    // The picture as it was, for the cut between touching leaves and for the
    // reference's edges when the pass cannot leave the picture unmarked until they
    // are read, in the memory the caller keeps for it when it has the size (a new
    // picture's memory costs more than the copy), so that the picture itself is
    // converted in its own memory.
    QImage keptColours;
    QImage& original = request.colourCopy ? *request.colourCopy : keptColours;
    const auto provenanceAt = [&](const MeasureScale& scale) {
        return makeProvenance(
            request.imageFile, scale, byLevel ? request.rule.threshold : Provenance::NoThreshold,
            result.count.span, picture.size(), measurementTime(), colourRuleOf(request.rule));
    };
    const auto finishWithReference = [&]() {
        MeasureScale scale = request.scale;
        if (result.reference) {
            scale = scaleOfReference(*result.reference, request.reference, request.scale.unit);
        }
        result.provenance = provenanceAt(scale);
        if (result.reference) {
            addReferenceProvenance(result.provenance, *result.reference, request.reference);
        }
    };
    if (oneSpan && request.splitLeaves && !request.split.splitTouching && !counted.isEmpty()) {
        // The leaves' colours are summed run by run as the pass meets each row. With a
        // reference, the pass leaves the picture as it is: the reference is read from
        // its colours before it is marked from the runs.
        CountedRuns runs;
        std::vector<RunColours> colours;
        if (withReference) {
            result.count.pixels =
                byLevel ? countAndFindRuns(picture, counted, request.rule.threshold, runs, colours)
                        : countByColourAndFindRuns(picture, counted, request.rule.colours, runs,
                                                   colours, request.threads);
            result.count.span = counted;
            measureWithReference(picture, request, original, request.split, &runs, &colours,
                                 result);
            finishWithReference();
            return result;
        }
        result.count.pixels =
            byLevel
                ? convertCountAndFindRuns(picture, counted, request.rule.threshold, runs, colours)
                : convertByColourCountAndFindRuns(picture, counted, request.rule.colours, runs,
                                                  colours, request.threads);
        result.count.span = counted;
        result.steps = areaOfCount(picture.size(), request.scale, result.count.pixels);
        result.leaves = reportLeaves(picture, runs, request.scale, result.steps,
                                     request.minLeafArea, request.split);
        addLeafColours(result.leaves, runs, colours);
        result.provenance = provenanceAt(request.scale);
        return result;
    }

    if (request.splitLeaves || withReference) {
        copyPicture(picture, original);
    }
    if (oneSpan) {
        result.count.pixels =
            byLevel ? convertCountAndMark(picture, counted, request.rule.threshold)
                    : convertByColourCountAndMark(picture, counted, request.rule.colours,
                                                  request.threads);
        result.count.span = counted;
    } else {
        convertRegion(picture, request.region, request.rule, request.threads);
        result.count = countRegion(picture, request.region);
    }
    // The cut between touching leaves weighs their colours too.
    SplitOptions splitWithColours = request.split;
    if (splitWithColours.splitTouching) {
        splitWithColours.colours = &original;
    }
    if (withReference) {
        measureWithReference(picture, request, original, splitWithColours, nullptr, nullptr,
                             result);
        finishWithReference();
        return result;
    }
    result.steps = areaOfCount(picture.size(), request.scale, result.count.pixels);
    if (request.splitLeaves) {
        result.leaves = reportLeaves(picture, result.count.span, request.scale, result.steps,
                                     request.minLeafArea, splitWithColours);
        addLeafColours(result.leaves, picture, original);
    }
    result.provenance = provenanceAt(request.scale);
    return result;
}

} // namespace verimetra
