/*
 * Keeps one picture through a measurement: the image as loaded, a working copy fitted to the image
 * window, the session state and a touch-up history. open reads and checks the file before
 * takePicture replaces anything; reset then computes the fit, and redraw fills the working picture
 * from a fit cache. Conversions, strokes, undo and redo change the working picture and emit
 * pictureChanged. Every pictureReplaced or pictureChanged reaches pictureTouched, which marks the
 * count stale and drops any leaf report, so splitIntoLeaves refuses after such a change until
 * measure runs again.
 */
#include "session/MeasurementSession.h"

#include "analysis/LeafColours.h"
#include "analysis/PlaneMeasure.h"

#include "analysis/AreaMeasurement.h"
#include "analysis/Conversion.h"
#include "analysis/LeadingNumber.h"
#include "analysis/LengthUnits.h"
#include "analysis/ThresholdSuggestion.h"
#include "imaging/ImageLoader.h"
#include "session/ToolSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace verimetra {

// Registered at QtInfoMsg, so the qCDebug messages below stay off unless debug output is enabled
// for this category, for example through logging rules.
Q_LOGGING_CATEGORY(lcSession, "verimetra.session", QtInfoMsg)

namespace {

// The counted pixels of `span` whose centres lie within `outline` (the reference's),
// and their area on `plane` when there is one.
qint64 countedWithin(const QImage& counted, const PixelSpan& span, const QPolygonF& outline,
                     const PlaneMap* plane, double& planeArea)
{
    // Reset first, so the caller gets 0 when the box is empty and the loop never runs.
    planeArea = 0;
    // Only pixels inside both the outline's bounding box and the inclusive span are looked at; the
    // intersection is empty when the reference lies outside the counted span.
    const QRect box = outline.boundingRect().toAlignedRect() &
                      QRect(QPoint(span.x0, span.y0), QPoint(span.x1, span.y1));
    qint64 pixels = 0;
    for (int y = box.top(); y <= box.bottom() && !box.isEmpty(); ++y) {
        // Scan lines are read as QRgb, so counted must be a 32-bit image.
        const auto* row = reinterpret_cast<const QRgb*>(counted.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            // Uses the odd-even rule, matching the test that splitIntoLeaves applies to leaf
            // centroids.
            if (isCountedPixel(row[x]) &&
                outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) {
                ++pixels;
                planeArea += plane ? plane->areaAt(x + 0.5, y + 0.5) : 0;
            }
        }
    }
    return pixels;
}

QRect rectOf(const PixelSpan& span)
{
    // PixelSpan's corners are inclusive, as QRect(QPoint, QPoint) takes them; an empty span gives
    // a null rect.
    return span.isEmpty() ? QRect() : QRect(QPoint(span.x0, span.y0), QPoint(span.x1, span.y1));
}

} // namespace

MeasurementSession::MeasurementSession(QObject* parent) : QObject(parent)
{
    // Both picture signals reach pictureTouched, so any edit or replacement invalidates the count
    // and the leaves, whichever method made it.
    connect(this, &MeasurementSession::pictureReplaced, this, &MeasurementSession::pictureTouched);
    connect(this, &MeasurementSession::pictureChanged, this, &MeasurementSession::pictureTouched);
}

MeasurementSession::~MeasurementSession() = default;

// ---------------------------------------------------------------------------
// The picture

Result<LoadedImage> MeasurementSession::readPicture(const QString& path, int fitHeight)
{
    LoadOptions options;
    options.fitHeight = fitHeight;
    Result<LoadedImage> loaded = loadImage(path, std::move(options));
    if (!loaded.ok()) {
        return failed(tr("Cannot open the image \"%1\":\n%2.")
                          .arg(QDir::toNativeSeparators(path), loaded.error()));
    }
    return loaded;
}

Outcome MeasurementSession::checkFit(const QString& path, QSize size, int height)
{
    if (!computeFit(height, size).isValid()) {
        return failed(tr("Cannot show the image \"%1\": a picture of %2 × %3 pixels cannot be "
                         "fitted to the height of the image window.")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(size.width())
                          .arg(size.height()));
    }
    return Done{};
}

void MeasurementSession::takePicture(const QString& path, QImage picture, ScanResolution resolution,
                                     const QImage& fitted)
{
    // From here the new picture replaces the old: scale, its confirmation, fit, reference and
    // history are all reset, so nothing measured on the previous picture carries over.
    m_state.imageFileName = path;
    m_state.imageFileTitle = QFileInfo(path).fileName();
    m_loaded = std::move(picture);
    m_fitCache.clear();
    // The cache is given the fitted image that came with the load, beside the loaded picture it
    // was made from.
    m_fitCache.keep(m_loaded, fitted);
    m_state.resolution = resolution;
    m_state.setScale = SetScale{};
    m_state.scaleConfirmed = false;
    m_state.fit = PictureFit{};
    forgetReference();
    m_history.clear();
}

Outcome MeasurementSession::open(const QString& path, int height)
{
    Result<LoadedImage> read = readPicture(path, height);
    if (!read.ok()) {
        // Both the read and the fit are checked before takePicture, so a failure leaves the
        // current picture and its state untouched.
        return read.failure();
    }
    if (Outcome fits = checkFit(path, read.value().picture.size(), height); !fits.ok()) {
        return fits;
    }
    LoadedImage loaded = read.take();
    takePicture(path, std::move(loaded.picture), loaded.resolution, loaded.fitted);
    // reset computes the fit that takePicture cleared and draws the working picture; nextSlot then
    // gives this picture the next area slot.
    reset(height);
    nextSlot();
    return Done{};
}

PictureFit MeasurementSession::reset(int height)
{
    m_state.fit = computeFit(height, m_loaded.size());
    return redraw();
}

PictureFit MeasurementSession::redraw()
{
    // The size stays that of the fit made when the picture was opened: a working
    // picture of another size would put the stored positions and lengths on other
    // pixels. (They cannot be carried over exactly: width and height are rounded
    // each on its own, so the two directions scale by slightly different factors.)
    const PictureFit& fit = m_state.fit;
    if (m_loaded.isNull() || !fit.isValid()) {
        setWorkingPicture(QImage());
        return fit;
    }
    const QSize size(static_cast<int>(fit.width), static_cast<int>(fit.height));
    // Scaled from the loaded picture each time, so any conversion or stroke made on the working
    // picture is lost.
    setWorkingPicture(m_fitCache.scaled(m_loaded, size));
    return fit;
}

void MeasurementSession::setWorkingPicture(const QImage& picture)
{
    // The working picture keeps a buffer of its own, never shared with the cached
    // fit: the passes over it then run in place, and a Refresh costs one copy of the
    // pixels into memory that is already there rather than a fresh allocation.
    const bool reuse = !picture.isNull() && m_picture.isDetached() &&
                       m_picture.size() == picture.size() &&
                       m_picture.format() == picture.format() &&
                       m_picture.bytesPerLine() == picture.bytesPerLine();
    // isDetached means no other QImage shares m_picture's pixels, so bits() below writes into them
    // without copying first.
    if (reuse) {
        // Equal size, format and bytes per line make both buffers sizeInBytes long.
        std::memcpy(m_picture.bits(), picture.constBits(), size_t(picture.sizeInBytes()));
    } else {
        m_picture = picture.copy();
    }
    // Drawn anew from the loaded picture: no stroke of before can be taken back.
    m_history.clear();
    // The working picture is unconverted again; -1 and an empty colour rule record that for the
    // next measurement's provenance.
    m_state.convertedThreshold = -1;
    m_state.convertedColourRule.clear();
    Q_EMIT pictureReplaced();
}

void MeasurementSession::pictureTouched()
{
    // Any change to the picture makes the last count stale, and splitIntoLeaves refuses until
    // measure runs again.
    m_countCurrent = false;
    if (m_leaves) {
        m_leaves.reset();
        Q_EMIT leavesChanged();
    }
}

void MeasurementSession::clearPicture(QColor background)
{
    // Fills only the working picture; the loaded picture is kept, so redraw can bring it back.
    m_picture.fill(background);
    m_history.clear();
    m_state.convertedThreshold = -1;
    m_state.convertedColourRule.clear();
    Q_EMIT pictureChanged(m_picture.rect());
}

void MeasurementSession::closePicture()
{
    m_loaded = QImage();
    m_fitCache.clear();
    // Both pictures become null, so redraw yields a null working picture and measure reports that
    // there is nothing to measure.
    m_picture = QImage();
    m_history.clear();
    Q_EMIT pictureReplaced();
}

void MeasurementSession::restartSlots()
{
    m_state.lastArea = 0;
    m_state.imageCounter = 0;
    m_state.setAreaSlot(0, 0);
}

void MeasurementSession::nextSlot()
{
    m_state.lastArea = 0;
    // Each opened picture gets the next slot, starting at 0: after slots 1 and 2, the next picture
    // measures into slot 3.
    m_state.imageCounter += 1;
    m_state.setAreaSlot(m_state.imageCounter, 0);
    qCDebug(lcSession) << "opened" << m_state.imageFileName << "as slot" << m_state.imageCounter;
}

void MeasurementSession::setUnitName(int index, const QString& name)
{
    // An index outside unitNames is ignored; negatives are tested before the size_t cast, which
    // would turn them into huge values.
    if (index >= 0 && size_t(index) < m_state.unitNames.size()) {
        m_state.unitNames[size_t(index)] = name;
    }
}

// ---------------------------------------------------------------------------
// The steps of a measurement

RegionBounds MeasurementSession::chooseRegion()
{
    // With no visible selection outline, the whole working picture becomes the region and is
    // stored in the state; a visible outline keeps whatever region the selection set.
    if (!m_state.selection.outline.visible) {
        m_state.selection.region = RegionBounds{0, 0, static_cast<double>(m_picture.width()),
                                                static_cast<double>(m_picture.height())};
    }
    return m_state.selection.region;
}

void MeasurementSession::convert(int threshold)
{
    const RegionBounds region = chooseRegion();
    PixelRule rule;
    rule.threshold = threshold;
    convertRegion(m_picture, region, rule);
    // Recorded for the next measurement's provenance; each conversion keeps only the rule it used,
    // so the colour rule is cleared.
    m_state.convertedThreshold = threshold;
    m_state.convertedColourRule.clear();
    Q_EMIT pictureChanged(rectOf(conversionSpan(region, m_picture.size())));
}

void MeasurementSession::convertByColour(const ColourExamples& examples, const QString& source)
{
    const RegionBounds region = chooseRegion();
    PixelRule rule;
    rule.kind = PixelRuleKind::Colour;
    rule.colours = examples;
    rule.colourSource = source;
    convertRegion(m_picture, region, rule);
    // A colour conversion has no threshold, so provenance gets NoThreshold and the rule's
    // description instead.
    m_state.convertedThreshold = Provenance::NoThreshold;
    m_state.convertedColourRule = colourRuleOf(rule);
    Q_EMIT pictureChanged(rectOf(conversionSpan(region, m_picture.size())));
}

std::optional<QRgb> MeasurementSession::loadedColourAt(float x, float y)
{
    // Negative coordinates are refused before the int truncation, which would turn -0.5 into 0 and
    // pick a pixel the point is not on.
    if (m_picture.isNull() || m_loaded.isNull() || x < 0 || y < 0) {
        return std::nullopt;
    }
    // Colours come from the loaded picture scaled to the working size, not from the working
    // picture, whose pixels conversion or strokes may have changed.
    const QImage fitted = m_fitCache.scaled(m_loaded, m_picture.size());
    const QPoint at{static_cast<int>(x), static_cast<int>(y)};
    if (!fitted.rect().contains(at)) {
        return std::nullopt;
    }
    return fitted.pixel(at) | 0xFF000000u;
}

Result<int> MeasurementSession::suggestedThreshold()
{
    if (m_picture.isNull() || m_loaded.isNull()) {
        return failed(tr("There is no picture to suggest a threshold for."));
    }
    // The fit is kept from the last redraw, so this is no second scaling.
    const QImage fitted = m_fitCache.scaled(m_loaded, m_picture.size());
    const PixelSpan span = conversionSpan(chooseRegion(), fitted.size());
    const Result<int> suggested = suggestThreshold(fitted, span);
    if (!suggested.ok()) {
        return failed(suggested.error() + QLatin1Char(' ') + tr("Set the threshold by hand."));
    }
    return suggested;
}

Outcome MeasurementSession::useFileResolution(const QString& unit)
{
    const ScanResolution& resolution = m_state.resolution;
    // The checks run in order: a camera file, then an unknown resolution, unequal horizontal and
    // vertical dpi, and a unit with no length in inches. The first that holds gives the message.
    if (!m_loaded.isNull() && resolution.fromCamera) {
        return failed(tr("The image file comes from a camera, whose resolution says nothing "
                         "of the size of the leaves: draw the scale line over an object of "
                         "known length."));
    }
    if (m_loaded.isNull() || !resolution.isKnown()) {
        return failed(tr("The image file records no resolution: draw the scale line over an "
                         "object of known length."));
    }
    if (!resolution.isSquare()) {
        return failed(tr("The image file records %1 dpi across and %2 dpi down: draw the "
                         "scale line over an object of known length.")
                          .arg(resolution.dpiX)
                          .arg(resolution.dpiY));
    }
    // For 300 dpi in cm, the scale becomes a line of 300 loaded pixels that is 2.54 long, about
    // 118 pixels per cm.
    const double perInch = unitsPerInch(unit);
    // Written as !(x > 0), so a NaN from unitsPerInch fails too.
    if (!(perInch > 0)) {
        return failed(tr("\"%1\" is not a unit of length that a resolution can be turned "
                         "into. Choose cm, mm, m or in, or draw the scale line.")
                          .arg(unit.trimmed()));
    }
    // As a line of one inch: dpi pixels, an inch in the unit long.
    m_state.setScale = SetScale{resolution.dpiX, perInch, true};
    forgetReference();
    return Done{};
}

KeptScale MeasurementSession::scaleToKeep(const KnownLength& knownLength) const
{
    // Nothing is kept until the scale is confirmed and a picture is loaded; an empty KeptScale is
    // returned instead.
    if (!m_state.scaleConfirmed || m_loaded.isNull()) {
        return {};
    }
    SetScale scale = m_state.setScale;
    if (!scale.isSet()) {
        const double known = std::abs(knownLength.value);
        // Without a set scale, the drawn line gives one: its working length divided by fit.ratio
        // is its length in loaded pixels. A 200-pixel line at ratio 0.5 is 400 loaded pixels, and
        // a known length of 5 gives 80 pixels per unit.
        scale = SetScale{m_state.scaleLine.length / m_state.fit.ratio, known, false};
    }
    const double perUnit = scale.loadedLineLength / scale.knownLength;
    // A pixels-per-unit value that is zero, negative, infinite or NaN, as from a known length of
    // 0, keeps nothing.
    if (!std::isfinite(perUnit) || !(perUnit > 0)) {
        return {};
    }
    scale.fromFile = false;
    return KeptScale{scale, m_state.unit, m_loaded.size(), m_state.resolution};
}

bool MeasurementSession::carryScale(const KeptScale& kept)
{
    const ScanResolution& here = m_state.resolution;
    const bool sameResolution =
        here.dpiX == kept.resolution.dpiX && here.dpiY == kept.resolution.dpiY;
    // The loaded size and both dpi values must match exactly, since the kept scale is measured in
    // loaded pixels; otherwise the picture keeps its own scale.
    if (!kept.isValid() || m_loaded.isNull() || kept.loadedSize != m_loaded.size() ||
        !sameResolution) {
        return false;
    }
    m_state.setScale = kept.scale;
    forgetReference();
    return true;
}

double MeasurementSession::lineResolution(const KnownLength& knownLength, const QString& unit) const
{
    const double known = std::abs(knownLength.value);
    const double perInch = unitsPerInch(unit);
    // Loaded pixels per unit, times units per inch: 400 loaded pixels for 5 cm is 80 per cm, times
    // 2.54, about 203 dpi. A known length of 0, or a unit unitsPerInch cannot convert, gives 0.
    const double dpi = m_state.scaleLine.length / m_state.fit.ratio / known * perInch;
    return std::isfinite(dpi) && dpi > 0 ? dpi : 0;
}

Result<double> MeasurementSession::measure(const KnownLength& knownLength)
{
    if (m_picture.isNull()) {
        return failed(tr("There is no picture to measure."));
    }
    // A scale set without a line counts as the line it stands for, fitted as the
    // picture is.
    const SetScale& setScale = m_state.setScale;
    // lineLength is in working-picture pixels: a set scale's loaded length is multiplied by
    // fit.ratio to match the picture being counted.
    const double lineLength =
        setScale.isSet() ? setScale.loadedLineLength * m_state.fit.ratio : m_state.scaleLine.length;
    if (!(lineLength > 0)) {
        return failed(tr("There is no scale yet.\n\nDraw the scale line over an object of "
                         "known length first (\"Draw the scale line\"), type its length "
                         "under \"Unit of measurement:\", and measure again."));
    }
    // A known length so large that the picture's real size overflows would give no area.
    // The picture's real area is at most the square of its longer side's real length.
    const double known = setScale.isSet() ? setScale.knownLength : knownLength.value;
    // A 1000-pixel-wide picture with a 100-pixel line and a known length of 1e200 gives a side of
    // 1e201; its square overflows to infinity and is refused.
    const double side =
        double(std::max(m_picture.width(), m_picture.height())) / lineLength * known;
    if (!std::isfinite(side * side)) {
        return failed(
            tr("The known length \"%1\" is too large to measure with.").arg(knownLength.text));
    }

    Q_EMIT busyChanged(true);
    const RegionBounds region = chooseRegion();
    Measurement& measurement = m_state.measurement;
    measurement.blackPixelCount = 0;
    // The slot is emptied before the count, so the sum below adds lastArea to 0 and the slot ends
    // up holding this measurement alone.
    m_state.setAreaSlot(m_state.imageCounter, 0);
    const PixelCount count = countRegion(m_picture, region);
    measurement.blackPixelCount = static_cast<double>(count.pixels);
    measurement.span = count.span;
    Q_EMIT pictureChanged(rectOf(measurement.span));
    Q_EMIT busyChanged(false);
    // Set only after the emit: pictureChanged runs pictureTouched, which clears m_countCurrent.
    m_countCurrent = true;
    measurement.scale = MeasureScale{lineLength, known, m_state.unit};
    // The reference in use is no leaf: its counted pixels leave the count.
    qint64 counted = count.pixels;
    double referencePlaneArea = 0;
    if (m_state.referenceInUse && m_state.reference) {
        // Counted pixels whose centres lie in the reference outline leave the count, and their
        // plane area is collected for the plane case.
        counted -= countedWithin(m_picture, count.span, m_state.reference->outline,
                                 m_state.plane ? &*m_state.plane : nullptr, referencePlaneArea);
    }
    measurement.steps = areaOfCount(m_picture.size(), measurement.scale, counted);
    // With a plane, the flat area is replaced by the plane area of every counted pixel in the
    // span, less the reference's.
    if (m_state.plane) {
        // Each counted pixel by its own area on the plane.
        measurement.steps.measuredArea =
            planeAreaOfCounted(m_picture, count.span, *m_state.plane) - referencePlaneArea;
    }
    measurement.provenance = makeProvenance(
        m_state.imageFileName, measurement.scale, m_state.convertedThreshold, count.span,
        m_picture.size(), measurementTime(), m_state.convertedColourRule);
    if (m_state.referenceInUse && m_state.reference) {
        addReferenceProvenance(measurement.provenance, *m_state.reference, *m_state.referenceInUse);
        // With a reference in use, pixels per unit is overwritten with lineLength / known, in
        // working-picture pixels.
        measurement.provenance.pixelsPerUnit = lineLength / known;
    }
    m_state.lastArea = measurement.steps.measuredArea;
    m_state.setAreaSlot(m_state.imageCounter,
                        m_state.lastArea + m_state.areaSlot(m_state.imageCounter));
    // Returns the slot's value, which after the zeroing above equals this measurement's area.
    return m_state.areaSlot(m_state.imageCounter);
}

Result<ReferenceObject> MeasurementSession::findReferenceAt(float x, float y)
{
    if (m_loaded.isNull() || m_picture.isNull()) {
        return failed(tr("There is no picture to find the reference in."));
    }
    // On the loaded picture's colours at the working picture's size, so that its
    // outline and corners are in the working picture's pixels.
    const QImage colours = m_fitCache.scaled(m_loaded, m_picture.size());
    const Result<ReferenceObject> found =
        referenceAt(colours, QPoint(int(std::floor(x)), int(std::floor(y))));
    if (!found.ok()) {
        return failed(tr("No reference object was found there: %1.").arg(found.error()));
    }
    m_state.reference = found.value();
    Q_EMIT referenceChanged();
    return found;
}

Outcome MeasurementSession::useReference(double knownSize, bool square)
{
    if (!m_state.reference) {
        return failed(tr("Click inside the reference object on the picture first."));
    }
    if (!std::isfinite(knownSize) || !(knownSize > 0)) {
        return failed(square ? tr("Type the side of the square, a number greater than 0.")
                             : tr("Type the area of the reference, a number greater than 0."));
    }
    const ReferenceObject& object = *m_state.reference;
    // Only an object found to be square has the four corners that a plane is built from.
    if (square && !object.square) {
        return failed(tr("The object clicked is not a square: its perspective cannot be "
                         "corrected. Type its area instead."));
    }
    ReferenceSpec spec;
    spec.kind = ReferenceKind::Square;
    std::optional<PlaneMap> plane;
    double pixels = object.pixels;
    if (square) {
        spec.knownSide = knownSize;
        plane = PlaneMap::fromSquare(object.corners, knownSize);
        if (!plane) {
            return failed(tr("The square's corners give no plane."));
        }
        // For a square, the pixel area is the shoelace area of its four corners rather than its
        // counted pixels.
        pixels = shoelaceArea(QPolygonF(
            {object.corners[0], object.corners[1], object.corners[2], object.corners[3]}));
    } else {
        spec.knownArea = knownSize;
    }
    // A square's side is the typed value; an area's side is its square root. For example, an area
    // of 4 cm² over 400 working pixels at ratio 0.5 gives a side of 2; sqrt 400 is 20, over 0.5
    // that is 40 loaded pixels, so 20 pixels per cm.
    const double side = square ? knownSize : std::sqrt(knownSize);
    // As a line across it: the square root of its area in pixels of the loaded
    // picture, the square root of its known area long.
    m_state.setScale = SetScale{std::sqrt(pixels) / m_state.fit.ratio, side, false};
    m_state.referenceInUse = spec;
    // A plane is kept only for a square; an area reference clears any earlier plane.
    m_state.plane = plane;
    Q_EMIT referenceChanged();
    return Done{};
}

void MeasurementSession::forgetReference()
{
    const bool had = m_state.reference || m_state.referenceInUse;
    m_state.reference.reset();
    m_state.referenceInUse.reset();
    m_state.plane.reset();
    if (had) {
        Q_EMIT referenceChanged();
    }
}

Result<LeafReport> MeasurementSession::splitIntoLeaves(double minLeafArea, SplitOptions options)
{
    // m_countCurrent holds only between a measure and the next picture change, so a split always
    // sees the pixels that were counted.
    if (!m_countCurrent) {
        return failed(
            tr("There is no measurement to split into leaves: measure the picture first."));
    }
    const Measurement& measurement = m_state.measurement;
    Q_EMIT busyChanged(true);
    // The colours of the picture as loaded, at the working picture's size (the fit is
    // kept from the last redraw, so this is no second scaling): the cut between
    // touching leaves weighs them, and each leaf's mean colour is of them.
    QImage colours;
    if (!m_loaded.isNull()) {
        colours = m_fitCache.scaled(m_loaded, m_picture.size());
        if (options.splitTouching) {
            // The colours are handed to the split only when touching leaves are to be cut; they
            // are still used below for the leaves' mean colours.
            options.colours = &colours;
        }
    }
    LeafReport report = reportLeaves(m_picture, measurement.span, measurement.scale,
                                     measurement.steps, minLeafArea, options);
    if (m_state.referenceInUse && m_state.reference) {
        // The reference is no leaf.
        const QPolygonF& outline = m_state.reference->outline;
        // Runs from the last leaf down, so removing one does not shift the indices still to be
        // visited; leaves, areas and values stay index-aligned.
        for (qsizetype i = report.split.leaves.size(); i-- > 0;) {
            // A leaf whose centroid lies inside the reference outline is taken to be the
            // reference.
            if (outline.containsPoint(report.split.leaves[i].centroid, Qt::OddEvenFill)) {
                report.split.countedPixels -= report.split.leaves[i].pixels;
                report.split.leaves.removeAt(i);
                report.areas.removeAt(i);
                report.values.removeAt(i);
            }
        }
        // The others keep their order, numbered anew.
        for (qsizetype i = 0; i < report.values.size(); ++i) {
            // With leaves 1 to 4 and leaf 2 removed, the rest become 1, 2 and 3.
            report.split.leaves[i].number = int(i) + 1;
            report.values[i].leaf = int(i) + 1;
        }
    }
    if (m_state.plane) {
        report.plane = m_state.plane;
        // The specks share what the leaves leave of the area measured, the reference
        // already out of it.
        placeOnPlane(report, m_picture, measurement.span, *m_state.plane,
                     measurement.steps.measuredArea);
    }
    if (!colours.isNull()) {
        addLeafColours(report, m_picture, colours);
    }
    Q_EMIT busyChanged(false);
    qCDebug(lcSession) << "split" << report.split.countedPixels << "pixels into"
                       << report.split.leaves.size() << "leaves and" << report.split.specks
                       << "specks";
    m_leaves = report;
    Q_EMIT leavesChanged();
    return report;
}

Provenance MeasurementSession::provenance() const
{
    return m_state.measurement.provenance;
}

QRect MeasurementSession::stamp(float x, float y, int colourValue)
{
    m_state.paint.colour = colourValue;
    const QRect changed = strokeMove(m_state, m_picture, x, y, m_history.recording());
    Q_EMIT outlinesChanged();
    Q_EMIT pictureChanged(changed);
    return changed;
}

// ---------------------------------------------------------------------------
// The tools

void MeasurementSession::setTools(const ToolChoice& tools)
{
    m_tools = tools;
}

void MeasurementSession::setRegionMode(RegionMode mode)
{
    m_state.selection.mode = mode;
}

// Each step makes its tests in a fixed order, every test on its own: one event
// serves every tool whose condition holds. The mouse button does not matter.

void MeasurementSession::pressAt(float x, float y)
{
    // The tests are independent: with both brush and eraser on, one press paints first with the
    // eraser colour and then with the brush colour.
    if (m_tools.scaleLine) {
        scaleLinePress(m_state, x, y);
        Q_EMIT outlinesChanged();
        Q_EMIT scaleLineStarted();
    }
    if (m_tools.toolSize) {
        toolSizePress(m_state, x, y);
        Q_EMIT outlinesChanged();
    }
    if (m_tools.eraser || m_tools.brush) {
        // One step for all that this press and the moves until the release paint.
        finishStroke();
        m_history.beginStroke();
    }
    if (m_tools.eraser) {
        const QRect changed =
            strokePress(m_state, m_picture, m_tools.eraserColour, x, y, m_history.recording());
        Q_EMIT outlinesChanged();
        Q_EMIT pictureChanged(changed);
    }
    if (m_tools.brush) {
        const QRect changed =
            strokePress(m_state, m_picture, m_tools.brushColour, x, y, m_history.recording());
        Q_EMIT outlinesChanged();
        Q_EMIT pictureChanged(changed);
    }
    if (m_state.selection.mode == RegionMode::Selecting) {
        selectionPress(m_state, x, y);
        Q_EMIT outlinesChanged();
    }
}

void MeasurementSession::moveTo(float x, float y)
{
    // Moves and the release test the flags set by the press, not m_tools, so a drag started with a
    // tool goes on after that tool is switched off.
    if (m_state.scaleLine.drawing) {
        scaleLineMove(m_state, x, y);
        Q_EMIT outlinesChanged();
    }
    if (m_state.paint.sizing) {
        toolSizeMove(m_state, x, y);
        Q_EMIT outlinesChanged();
    }
    if (m_state.paint.dragging) {
        const QRect changed = strokeMove(m_state, m_picture, x, y, m_history.recording());
        Q_EMIT outlinesChanged();
        Q_EMIT pictureChanged(changed);
    }
    if (m_state.selection.dragging) {
        selectionMove(m_state, x, y);
        Q_EMIT outlinesChanged();
    }
}

void MeasurementSession::release()
{
    if (m_state.scaleLine.drawing) {
        scaleLineRelease(m_state);
        // A drawn line replaces any scale set from a file or a reference, and forgetReference
        // drops that reference and its plane.
        m_state.setScale = SetScale{}; // the line drawn now gives the scale
        forgetReference();
        Q_EMIT scaleLineDrawn();
    }
    if (m_state.paint.sizing) {
        toolSizeRelease(m_state);
    }
    if (m_state.paint.dragging) {
        strokeRelease(m_state);
        m_history.endStroke();
    }
    if (m_state.selection.dragging) {
        selectionRelease(m_state);
    }
}

// ---------------------------------------------------------------------------
// Touch-up history

void MeasurementSession::finishStroke()
{
    if (m_state.paint.dragging) {
        strokeRelease(m_state);
    }
    m_history.endStroke();
}

bool MeasurementSession::undo()
{
    // An open stroke is closed first, so undo takes back the stroke in progress as one step.
    finishStroke();
    const QRect changed = m_history.undo(m_picture);
    if (changed.isEmpty()) {
        return false;
    }
    Q_EMIT pictureChanged(changed);
    return true;
}

bool MeasurementSession::redo()
{
    if (m_state.paint.dragging) {
        return false;
    }
    const QRect changed = m_history.redo(m_picture);
    if (changed.isEmpty()) {
        return false;
    }
    Q_EMIT pictureChanged(changed);
    return true;
}

// ---------------------------------------------------------------------------
// The outlines

void MeasurementSession::resetOutlines()
{
    // Each outline returns to a default-constructed member's value; the drawing flags of the line,
    // selection and paint tool are left as they are.
    m_state.scaleLine.drawn = ScaleLine{}.drawn;
    m_state.selection.outline = Selection{}.outline;
    m_state.paint.outline = PaintTool{}.outline;
    Q_EMIT outlinesChanged();
}

void MeasurementSession::hideOutlines()
{
    m_state.scaleLine.drawn.visible = false;
    m_state.paint.outline.visible = false;
    m_state.selection.outline.visible = false;
    Q_EMIT outlinesChanged();
}

void MeasurementSession::showSelectionOutline()
{
    Outline& outline = m_state.selection.outline;
    outline.height = 30;
    outline.width = 30;
    outline.visible = true;
    Q_EMIT outlinesChanged();
}

void MeasurementSession::hideSelectionOutline()
{
    m_state.selection.outline.visible = false;
    Q_EMIT outlinesChanged();
}

void MeasurementSession::setToolOutlineVisible(bool visible)
{
    m_state.paint.outline.visible = visible;
    Q_EMIT outlinesChanged();
}

} // namespace verimetra
