/*
 * Turns one batch file into result rows and, when asked, a reduced overlay picture.
 * measureBatchFile() loads the file into the caller's per-thread buffer and hands the picture to
 * measureBatchPicture(), which builds a MeasurementRequest from the options (scale, pixel rule,
 * leaf splitting), calls measurePicture() and turns its outcome into leaf rows or one
 * whole-picture row. Every refusal along the way, from an unusable recorded resolution to a failed
 * threshold suggestion or measurement, goes through failedBatchFile(), so the file still yields
 * exactly one row carrying the reason. drawBatchOverlay() and the reference outline mark the
 * overlay in reduced coordinates.
 */
#include "batch/BatchMeasure.h"

#include "analysis/LeafSplit.h"
#include "analysis/LeafUnits.h"
#include "analysis/LengthUnits.h"
#include "analysis/Measurement.h"
#include "analysis/ThresholdSuggestion.h"
#include "imaging/ImageLoader.h"
#include "imaging/LeafPainter.h"
#include "records/ResultRows.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace verimetra {

namespace {

// Message texts under the BatchMeasure translation context; each names the options to give instead
// of the one that could not be used.
class MeasureText
{
    Q_DECLARE_TR_FUNCTIONS(BatchMeasure)

public:
    static QString noResolution()
    {
        return tr("the file records no resolution (--dpi auto): give --dpi N or "
                  "--pixels-per-unit P");
    }
    static QString notSquare(double x, double y)
    {
        return tr("the file records %1 dpi across and %2 dpi down, and a scale needs one "
                  "resolution: give --dpi N or --pixels-per-unit P")
            .arg(x)
            .arg(y);
    }
    static QString fromCamera()
    {
        return tr("the file comes from a camera (its EXIF records the exposure), whose "
                  "resolution says nothing of the size of the leaves (--dpi auto): give "
                  "--reference-area A with a reference object in the picture, or --dpi N or "
                  "--pixels-per-unit P");
    }
    static QString noThreshold(const QString& why)
    {
        return tr("%1 (--threshold auto): give --threshold N").arg(why);
    }
};

// The longer side of a picture for checking.
constexpr int OverlaySide = 1600;

} // namespace

FileMeasurement failedBatchFile(const BatchFile& file, const QString& reason)
{
    // Its value is NaN and its error the reason, with the image column kept so the file still
    // appears in the table.
    FileMeasurement result;
    result.error = reason;
    ResultRecord row(leafNameOf(QFileInfo(file.image).fileName()),
                     std::numeric_limits<double>::quiet_NaN());
    row.provenance.imageFile = file.image;
    row.error = reason;
    result.rows.append(row);
    return result;
}

FileMeasurement measureBatchPicture(QImage& picture, ScanResolution resolution,
                                    const BatchFile& file, const BatchOptions& options,
                                    bool makeOverlay, QImage* colourCopy,
                                    const LevelHistogram* levels)
{
    MeasurementRequest request;
    request.imageFile = file.image;
    request.colourCopy = colourCopy;
    request.threads = options.countThreads;
    request.scale.unit = options.unit;
    switch (options.scale) {
    case BatchOptions::Scale::Dpi:
        // lineLength pixels cover knownLength units: at 300 dpi with --unit cm, 300 pixels span
        // the units of one inch (2.54), about 118 pixels a cm.
        request.scale.lineLength = options.dpi;
        request.scale.knownLength = unitsPerInch(options.unit);
        break;
    case BatchOptions::Scale::DpiFromFile:
        // Order of refusals: a camera file is refused even when it records a square resolution,
        // then a missing resolution, then unequal values across and down.
        if (resolution.fromCamera) {
            return failedBatchFile(file, MeasureText::fromCamera());
        }
        if (!resolution.isKnown()) {
            return failedBatchFile(file, MeasureText::noResolution());
        }
        if (!resolution.isSquare()) {
            return failedBatchFile(file, MeasureText::notSquare(resolution.dpiX, resolution.dpiY));
        }
        request.scale.lineLength = resolution.dpiX;
        request.scale.knownLength = unitsPerInch(options.unit);
        break;
    case BatchOptions::Scale::PixelsPerUnit:
        request.scale.lineLength = options.pixelsPerUnit;
        // A knownLength of 1 makes lineLength the pixels of one unit directly.
        request.scale.knownLength = 1.0;
        break;
    case BatchOptions::Scale::Reference:
        // Found in the picture as it is measured.
        request.reference = options.reference;
        break;
    }
    // The conversion changes the caller's picture, which measureBatchFile() then keeps as the next
    // file's buffer.
    if (picture.format() != QImage::Format_RGB32) {
        picture.convertTo(QImage::Format_RGB32);
    }

    // The whole picture is the region, as the session chooses it without a selection.
    request.region = RegionBounds{0, 0, double(picture.width()), double(picture.height())};
    request.rule.threshold = options.threshold;
    // The colour rule comes first: with byColour no threshold is suggested, and
    // parseBatchArguments() refuses --threshold beside it.
    if (options.byColour) {
        request.rule.kind = PixelRuleKind::Colour;
        request.rule.colours = options.colours;
        request.rule.colourSource = options.colourSource;
    } else if (options.autoThreshold) {
        // The region is the whole picture: the histogram counted as it was read is its.
        const Result<int> suggested =
            levels ? suggestThreshold(*levels)
                   : suggestThreshold(picture, countSpan(request.region, picture.size()),
                                      options.countThreads);
        // A picture for which no threshold can be suggested fails as one file, not the whole
        // batch; the reason from suggestThreshold() is quoted before the hint to give --threshold.
        if (!suggested.ok()) {
            return failedBatchFile(file, MeasureText::noThreshold(suggested.error()));
        }
        request.rule.threshold = suggested.value();
    }
    // With --whole the leaves are found for the picture for checking alone.
    request.splitLeaves = !options.whole || makeOverlay;
    request.minLeafArea = options.minLeafArea;
    request.split.splitTouching = options.splitTouching;
    request.split.excludeEdge = options.excludeEdge;
    // The picture is looked at again only for the picture for checking.
    request.keepMarks = makeOverlay;

    FileMeasurement result;
    // The overlay's longer side is at most OverlaySide and a smaller picture is never enlarged: a
    // 4800 x 3200 scan gives factor 1/3 and a 1600 x 1067 overlay, while max(1, ...) keeps a very
    // thin picture, say 100000 x 1, from rounding to zero height.
    const double factor =
        std::min(1.0, double(OverlaySide) / double(std::max(picture.width(), picture.height())));
    if (makeOverlay) {
        // Scaled before measurePicture(), so the overlay starts from the picture as read, not as
        // measuring leaves it.
        result.overlay = picture.scaled(std::max(1, int(std::lround(picture.width() * factor))),
                                        std::max(1, int(std::lround(picture.height() * factor))),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The scan's colour profile is not carried into the picture for checking:
        // scanners embed profiles that libpng refuses with a warning for every file.
        result.overlay.setColorSpace(QColorSpace());
    }

    const MeasurementResult measured = measurePicture(picture, request);
    if (!measured.error.isEmpty()) {
        return failedBatchFile(file, measured.error);
    }
    const QString name = leafNameOf(QFileInfo(file.image).fileName());
    const LeafSplit& split = measured.leaves.split;
    result.leaves = split.leaves.size();
    result.specks = split.specks;
    // A file without a leaf still has its row, as --whole gives it: it is not left out
    // of the table unseen.
    if (options.whole || split.leaves.isEmpty()) {
        result.rows.append(wholeRow(name, measured.steps.measuredArea, measured.provenance));
    } else {
        result.rows = leafRows(name, measured.leaves, measured.provenance);
    }
    if (makeOverlay) {
        QList<QPointF> specks;
        if (split.specks > 0) {
            // Every set of counted pixels, the specks among them, for their places.
            const double minPixels = minLeafPixels(request.minLeafArea, measured.leaves.scale);
            // A minimum of 0 keeps every set of pixels, and those under the pixel count of the
            // minimum leaf area are taken as specks; this second split runs only for an overlay
            // with at least one speck.
            for (const LeafShape& set : splitLeaves(picture, measured.count.span, 0).leaves) {
                if (double(set.pixels) < minPixels) {
                    specks.append(set.centroid);
                }
            }
        }
        drawBatchOverlay(result.overlay, factor, split, specks);
        if (measured.reference) {
            // The reference, outlined in magenta: it has no row.
            QPainter painter(&result.overlay);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(255, 0, 255), 2));
            // The outline is in full-picture coordinates and is scaled by the same factor as the
            // overlay.
            painter.drawPolygon(
                QTransform::fromScale(factor, factor).map(measured.reference->outline));
        }
    }
    return result;
}

FileMeasurement measureBatchFile(const BatchFile& file, const BatchOptions& options,
                                 bool makeOverlay, QImage& buffer, QImage* colourCopy)
{
    // The level histogram is asked for only where it will be used: an automatic threshold under
    // the level rule.
    Result<LoadedImage> loaded =
        loadImage(file.path, std::move(buffer), options.autoThreshold && !options.byColour);
    // Cleared after the move, so on a load failure the next file starts from an empty buffer.
    buffer = QImage();
    if (!loaded.ok()) {
        return failedBatchFile(file, loaded.error());
    }
    LoadedImage image = loaded.take();
    FileMeasurement measured =
        measureBatchPicture(image.picture, image.resolution, file, options, makeOverlay, colourCopy,
                            image.levels ? &*image.levels : nullptr);
    // The measured picture, converted and possibly marked, becomes the buffer whose memory the
    // next file may be decoded into.
    buffer = std::move(image.picture);
    return measured;
}

// --- The picture for checking ------------------------------------------------------

void drawBatchOverlay(QImage& reduced, double factor, const LeafSplit& leaves,
                      const QList<QPointF>& speckCentres)
{
    // Nothing is drawn when no overlay was made.
    if (reduced.isNull()) {
        return;
    }
    QTransform toReduced;
    // Speck centres come in full-picture pixels and are mapped with the same scale as the leaf
    // marks.
    toReduced.scale(factor, factor);
    QList<QPointF> specks;
    for (const QPointF& speck : speckCentres) {
        specks.append(toReduced.map(speck));
    }
    QPainter painter(&reduced);
    paintLeaves(painter, leafMarks(leaves, toReduced), LeafNumbers::Blocks, false, specks);
}

} // namespace verimetra
